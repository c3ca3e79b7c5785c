import { makeAutoObservable, runInAction } from "mobx";
import {
  App,
  Config,
  Libvips,
  type AppConfig,
  type Plan,
  type PresetFilter,
} from "../bridge";
import i18n from "../i18n";
import { localised } from "../i18n/ready";
import {
  decodeArgs,
  withValueAt,
  type ArgsType,
} from "../preferences/encoding";
import * as plans from "../preferences/plans";
import type { RootStore } from "./RootStore";

/** Text of a locale key in the current language, once its file is in. */
async function currentText(key: string): Promise<string> {
  await localised();
  if (i18n.isInitialized) await i18n.loadLanguages(i18n.language);
  return i18n.isInitialized ? i18n.t(key) : key;
}

/**
 * The pages' copy of the settings record with its plans. `isInit` turns true when the first load of the settings has
 * finished and stays true; views that need the settings wait for it.
 *
 * Every change replaces `config` by a new object and sends the whole copy
 * to the backend. Sends go out one after the other in the order of the
 * changes, so the backend's last write is the last change; a failed send is
 * logged and not retried (the backend keeps its previous record).
 */
export class ConfigStore {
  isInit = false;
  config: AppConfig | null = null;

  readonly rootStore: RootStore;
  private sending: Promise<void> = Promise.resolve();

  constructor(rootStore: RootStore) {
    this.rootStore = rootStore;
    makeAutoObservable<ConfigStore, "sending">(this, {
      rootStore: false,
      sending: false,
    });
  }

  /**
   * Loads the settings (or takes `requested`, the answer to a request made
   * earlier) and makes or updates the plans. A failure leaves `isInit` as it
   * was.
   */
  async init(requested?: Promise<AppConfig>): Promise<void> {
    try {
      const loaded = await (requested ?? Config.GetAppConfig());
      const settings = await this.initPlans(loaded);
      runInAction(() => {
        this.config = settings;
        this.isInit = true;
      });
    } catch (err) {
      console.error("cannot load the settings:", err);
    }
  }

  /** The settings with their plans made or brought up to date; sends them when that changed them. */
  async initPlans(settings: AppConfig): Promise<AppConfig> {
    const fresh = await this.getDefaultPlan();
    const result = plans.initPlans(settings, fresh);
    if (result.changed) void this.send(result.settings);
    return result.settings;
  }

  /** A default plan; without a name, the default plan named in the current language. */
  async getDefaultPlan(name?: string): Promise<Plan> {
    const [outDir, defaultName] = await Promise.all([
      Config.GetDefaultOutDir(),
      currentText("defaultSettings"),
    ]);
    return plans.makeDefaultPlan(name, defaultName, outDir);
  }

  /** Puts `value` at `path` (dotted fields, plan paths) in a new settings copy. */
  setBackendConfig(path: string, value: unknown): void {
    this.config = withValueAt(this.config ?? ({} as AppConfig), path, value);
  }

  /** Sends the whole settings copy as it is now; resolves when the backend has answered. */
  commitBackendConfig(): Promise<void> {
    return this.config ? this.send(this.config) : Promise.resolve();
  }

  /** Puts the filter's decoded value under the filter's name. */
  setRealFilter(filter: PresetFilter): void {
    if (!this.config || !filter.name) return;
    const type = (filter.argsType ?? "string") as ArgsType;
    this.setBackendConfig(filter.name, decodeArgs(type, filter.args));
  }

  /** Stores the filter at its plan path, applies it and sends the settings. */
  setFilter(path: string, filter: PresetFilter): Promise<void> {
    this.setBackendConfig(path, filter);
    this.setRealFilter(filter);
    return this.commitBackendConfig();
  }

  addPlan(plan: Plan): Promise<void> {
    const next = plans.appendPlan(this.config!, plan);
    return this.switchTo(next.settings, next.index);
  }

  switchPlan(index: number): Promise<void> {
    return this.config ? this.switchTo(this.config, index) : Promise.resolve();
  }

  renamePlan(index: number, name: string): Promise<void> {
    return this.replace(
      this.config && plans.renamePlan(this.config, index, name),
    );
  }

  removePlan(index: number): Promise<void> {
    if (!this.config) return Promise.resolve();
    const next = plans.removePlan(this.config, index);
    return next.plans?.length ? this.switchTo(next, 0) : this.replace(next);
  }

  /** The native chooser of the output folder: the folder chosen. */
  chooseOutDir(): Promise<string> {
    return Config.SetOutDir();
  }

  /** The native chooser of the engine's program: the path chosen. */
  chooseEnginePath(): Promise<string> {
    return Config.SetLibvipsCmdPath();
  }

  /** The version text of the engine the settings name. */
  engineVersion(): Promise<string> {
    return Libvips.CheckVipsVersion();
  }

  /** The name of the operating system ("linux", "darwin", "windows"). */
  operatingSystem(): Promise<string> {
    return App.GOOS();
  }

  /** Back to the backend's defaults, then a fresh load with a new default plan. */
  async restoreDefaults(): Promise<void> {
    try {
      await Config.RestoreDefaults();
    } catch (err) {
      console.error("cannot restore the defaults:", err);
    }
    await this.init();
  }

  /** Index of the active plan, or -1. */
  get activeIndex(): number {
    return plans.activePlanIndex(this.config);
  }

  get activePlan(): Plan | null {
    return this.config?.plans?.[this.activeIndex] ?? null;
  }

  /**
   * The value a control bound to a filter shows: the active plan's filter
   * of that name in that group (the default when its text is empty), else
   * the default.
   */
  filterValue(
    group: string,
    name: string,
    type: ArgsType,
    def: unknown,
  ): unknown {
    const filter = this.findFilter(group, name);
    if (!filter || !filter.filter.args) return def;
    return decodeArgs(type, filter.filter.args);
  }

  /**
   * A control's change: stored in the active plan's filter and applied, or,
   * when the plan lacks the filter, written to the settings key alone.
   */
  changeFilter(
    group: string,
    name: string,
    type: ArgsType,
    value: unknown,
  ): Promise<void> {
    const found = this.findFilter(group, name);
    const filter = plans.makeFilter(name, type, value);
    if (found) return this.setFilter(found.path, filter);
    this.setRealFilter(filter);
    return this.commitBackendConfig();
  }

  private findFilter(
    group: string,
    name: string,
  ): { filter: PresetFilter; path: string } | null {
    const planIndex = this.activeIndex;
    const groups = this.activePlan?.groups ?? [];
    const groupIndex = groups.findIndex((g) => g.name === group);
    if (groupIndex < 0) return null;
    const filters = groups[groupIndex].filters ?? [];
    const filterIndex = filters.findIndex((f) => f.name === name);
    if (filterIndex < 0) return null;
    return {
      filter: filters[filterIndex],
      path: plans.filterPath(planIndex, groupIndex, filterIndex),
    };
  }

  /**
   * The backend's preset switch on `settings`: the plan at `index` made the
   * only active one with its values in the record, then kept and sent. An
   * index without a plan changes nothing; a switch the backend refuses (a
   * damaged value) is logged and changes nothing either.
   */
  private async switchTo(settings: AppConfig, index: number): Promise<void> {
    if (!settings.plans?.[index]) return;
    let next: AppConfig;
    try {
      next = await Config.SwitchPlan(settings, index);
    } catch (err) {
      console.error("cannot switch the preset:", err);
      return;
    }
    runInAction(() => {
      this.config = next;
    });
    return this.send(next);
  }

  private replace(next: AppConfig | null): Promise<void> {
    if (!next) return Promise.resolve();
    this.config = next;
    return this.send(next);
  }

  private send(settings: AppConfig): Promise<void> {
    const text = JSON.stringify(settings);
    const sent = this.sending.then(() =>
      Config.SetConfig(text).then(
        () => undefined,
        (err) => console.error("cannot save the settings:", err),
      ),
    );
    this.sending = sent;
    return sent;
  }
}

import { makeAutoObservable, runInAction } from "mobx";
import { Config, Stat, type AppConfig } from "../bridge";
import type { RootStore } from "./RootStore";

/** All-time usage totals as the statistics service reports them. */
export type Stats = {
  byteCount: number;
  imageCount: number;
  timeCount: number;
};

/**
 * The pages' copy of the settings record and the usage statistics.
 * `isInit` turns true when the first load of the settings has finished and
 * stays true; views that need the settings wait for it.
 */
export class ConfigStore {
  isInit = false;
  config: AppConfig | null = null;
  stats: Stats | null = null;

  readonly rootStore: RootStore;

  constructor(rootStore: RootStore) {
    this.rootStore = rootStore;
    makeAutoObservable(this, { rootStore: false });
  }

  /** Loads the settings. A failure leaves `isInit` false. */
  async init(): Promise<void> {
    try {
      const config = await Config.GetAppConfig();
      runInAction(() => {
        this.config = config;
        this.isInit = true;
      });
    } catch (err) {
      console.error("cannot load the settings:", err);
    }
  }

  /** Fetches the usage statistics; a failure keeps what was there. */
  async getStats(): Promise<void> {
    try {
      const stats = await Stat.GetStats();
      runInAction(() => {
        this.stats = stats;
      });
    } catch (err) {
      console.error("cannot fetch the statistics:", err);
    }
  }
}

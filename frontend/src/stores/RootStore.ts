import type { AppConfig } from "../bridge";
import { ThemeStore } from "../theme/themeStore";
import { ConfigStore } from "./ConfigStore";
import { HomeStore } from "./HomeStore";
import { StatsStore } from "./StatsStore";
import { UndoStore } from "./UndoStore";

/**
 * One per document, created before the first view is drawn and kept for the
 * document's life. Creating it starts loading the settings and subscribes
 * the home store to the backend's events.
 */
export class RootStore {
  readonly configStore: ConfigStore;
  readonly homeStore: HomeStore;
  readonly themeStore = new ThemeStore();
  readonly statsStore = new StatsStore();
  readonly undoStore = new UndoStore();

  /** `settings`: the answer to a request for them made earlier, if any. */
  constructor({ settings }: { settings?: Promise<AppConfig> } = {}) {
    this.configStore = new ConfigStore(this);
    this.homeStore = new HomeStore(this);
    void this.configStore.init(settings);
  }
}

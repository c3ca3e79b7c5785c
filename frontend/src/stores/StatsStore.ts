import { makeAutoObservable, runInAction } from "mobx";
import { Stat, type Stats } from "../bridge";

export type { Stats } from "../bridge";

/** The all-time usage statistics the analytics view shows. */
export class StatsStore {
  /** Null until the first fetch has answered. */
  stats: Stats | null = null;

  constructor() {
    makeAutoObservable(this);
  }

  /** Fetches the statistics; a failure keeps what was there. */
  async fetch(): Promise<void> {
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

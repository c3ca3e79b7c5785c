import { makeAutoObservable, runInAction } from "mobx";
import { EventsOn, Stat, type Stats } from "../bridge";

export type { Stats } from "../bridge";

/**
 * The all-time usage statistics the analytics view shows. They are fetched
 * again after every conversion run ("conversion:stat", sent once the run
 * has added to them), whichever page started it.
 */
export class StatsStore {
  /** Null until the first fetch has answered. */
  stats: Stats | null = null;
  /** Only the answer to the latest fetch is kept: answers may cross. */
  private latest = 0;

  constructor() {
    makeAutoObservable<StatsStore, "latest">(this, { latest: false });
    EventsOn("conversion:stat", () => void this.fetch(), -1);
  }

  /** Fetches the statistics; a failure keeps what was there. */
  async fetch(): Promise<void> {
    const request = ++this.latest;
    try {
      const stats = await Stat.GetStats();
      runInAction(() => {
        if (request === this.latest) this.stats = stats;
      });
    } catch (err) {
      console.error("cannot fetch the statistics:", err);
    }
  }
}

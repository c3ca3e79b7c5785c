import { makeAutoObservable, runInAction } from "mobx";
import { EventsOn, type LoggedRun, Stat, type Stats } from "../bridge";

export type { LoggedRun, Stats } from "../bridge";

/**
 * The all-time usage statistics and the run log the analytics view shows.
 * They are fetched again after every conversion run ("conversion:stat",
 * sent once the run has added to them), whichever page started it.
 */
export class StatsStore {
  /** Null until the first fetch has answered. */
  stats: Stats | null = null;
  /** The logged runs, oldest first; null until the first fetch has answered. */
  history: LoggedRun[] | null = null;
  /** Only the answer to the latest fetch is kept: answers may cross. */
  private latest = 0;

  constructor() {
    makeAutoObservable<StatsStore, "latest">(this, { latest: false });
    EventsOn("conversion:stat", () => void this.fetch(), -1);
  }

  /**
   * Fetches the statistics and the run log, each on its own: a failure
   * keeps what was there, and the log never holds up the totals.
   */
  async fetch(): Promise<void> {
    const request = ++this.latest;
    await Promise.all([this.fetchStats(request), this.fetchHistory(request)]);
  }

  private async fetchStats(request: number): Promise<void> {
    try {
      const stats = await Stat.GetStats();
      runInAction(() => {
        if (request === this.latest) this.stats = stats;
      });
    } catch (err) {
      console.error("cannot fetch the statistics:", err);
    }
  }

  private async fetchHistory(request: number): Promise<void> {
    try {
      const history = await Stat.GetHistory();
      const runs = Array.isArray(history?.runs) ? history.runs : [];
      runInAction(() => {
        if (request === this.latest) this.history = runs;
      });
    } catch (err) {
      console.error("cannot fetch the run log:", err);
    }
  }
}

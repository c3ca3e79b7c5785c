import { makeAutoObservable, runInAction } from "mobx";
import { EventsOn, FileManager, type LastRun } from "../bridge";
import i18n from "../i18n";
import { notifyError, notifySuccess } from "../notify/notify";

/**
 * The undo of the last run that replaced sources (overwrite mode): what the
 * backend's journal holds, fetched when the main page first shows and after
 * every run, and the undo itself.
 */
export class UndoStore {
  /** Null until fetched; count 0 when there is nothing to undo. */
  lastRun: LastRun | null = null;
  undoing = false;
  private subscribed = false;

  constructor() {
    makeAutoObservable<UndoStore, "subscribed">(this, { subscribed: false });
  }

  get canUndo(): boolean {
    return (this.lastRun?.count ?? 0) > 0;
  }

  /** Starts following runs; the first call fetches at once. */
  watch(): void {
    if (this.subscribed) return;
    this.subscribed = true;
    EventsOn("conversion:stat", () => void this.fetch());
    void this.fetch();
  }

  async fetch(): Promise<void> {
    try {
      const lastRun = await FileManager.LastRun();
      runInAction(() => {
        this.lastRun = lastRun;
      });
    } catch (err) {
      console.error("cannot read the last run's undo:", err);
    }
  }

  /** Puts the last run's sources back and says what it could not. */
  async undo(): Promise<void> {
    if (this.undoing) return;
    this.undoing = true;
    try {
      const report = await FileManager.UndoLastRun();
      if (report.restored.length > 0 || report.failed.length === 0) {
        notifySuccess(
          report.restored.length > 0
            ? i18n.t("undoDone", { count: report.restored.length })
            : i18n.t("undoNothing"),
        );
      }
      for (const { path, cause } of report.failed) {
        notifyError(i18n.t("undoFailed", { path, cause }));
      }
    } catch (err) {
      notifyError(String(err));
    } finally {
      runInAction(() => {
        this.undoing = false;
      });
      await this.fetch();
    }
  }
}

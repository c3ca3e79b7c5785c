import { makeAutoObservable, observableRef, runInAction } from "mobx";
import {
  Config,
  EventsOn,
  FileManager,
  OnFileDrop,
  type ConversionComplete,
  type ConversionFailed,
} from "../bridge";
import { ACCEPTED_TYPES, BUILT_IN_TYPES } from "../formats/registry";
import i18n from "../i18n";
import { notifyNeedsEngine } from "../notify/engineNote";
import {
  dismissRunSummary,
  notifyError,
  notifyRunSummary,
  notifySuccess,
} from "../notify/notify";
import {
  FrameQueue,
  applyUpdate,
  nextFrame,
  pendingAgain,
  type Update,
} from "./frameQueue";
import {
  extensionOf,
  handleFileJson,
  isTypeIn,
  newRow,
  runOutcome,
  type FileRow,
} from "./homeRows";
import type { RootStore } from "./RootStore";
import { TableState } from "./tableState";

export type { FileRow, FileStatus } from "./homeRows";
export { savingRatio } from "./homeRows";

/** Payload of "conversion:complete". */
export type CompletePayload = ConversionComplete;

/** Files found in one dropped folder, as the file manager lists them. */
export type FolderListing = { files: string[] | null; total: number };

/** At most this many files are taken from the folders of one drop. */
export const FOLDER_FILE_LIMIT = 10_000;

/** How long a run's end waits for its "conversion:stat" at the most. */
const STAT_WAIT_MS = 10_000;

export { COLUMN_KEYS, type ColumnKey } from "./tableState";

/**
 * The home view's file list and the conversion run; the table's view state
 * is `table` (tableState.ts).
 *
 * Created once per document with the root store; it subscribes to the
 * conversion events right then, so the subscriptions exist exactly once per
 * document. Completion and failure events go through the per-frame queue
 * (frameQueue.ts); a run ends on its "conversion:stat".
 */
export class HomeStore {
  currAcceptedFiles: FileRow[] = [];
  /** Time of the last replacement of the list, in milliseconds. */
  redrawStamp = Date.now();

  /** A run is under way and the optimise button is busy. */
  running = false;
  runStartedAt = 0;
  /** Rows of the run not refused at hand-over, and how many of them ended. */
  runTotal = 0;
  runFinished = 0;

  readonly rootStore: RootStore;
  readonly table = new TableState(() => this.currAcceptedFiles);
  private indexById = new Map<string, number>();
  private readonly updates = new FrameQueue(() => this.flushUpdates());
  private runGeneration = 0;
  private dropsTaken = false;
  /** "conversion:stat" events seen, and who waits for the next. */
  private statsSeen = 0;
  private readonly statWaiters: ((arrived: boolean) => void)[] = [];

  constructor(rootStore: RootStore) {
    this.rootStore = rootStore;
    makeAutoObservable<
      HomeStore,
      | "indexById"
      | "updates"
      | "runGeneration"
      | "queue"
      | "dropsTaken"
      | "statsSeen"
      | "statWaiters"
      | "statArrived"
      | "nextStat"
    >(this, {
      rootStore: false,
      table: false,
      // Bookkeeping that nothing draws: plain fields.
      indexById: false,
      updates: false,
      runGeneration: false,
      dropsTaken: false,
      statsSeen: false,
      statWaiters: false,
      statArrived: false,
      nextStat: false,
      queue: false,
      takeDrops: false,
      openFolder: false,
      currAcceptedFiles: observableRef,
    });
    EventsOn(
      "conversion:complete",
      (data: CompletePayload) => this.queue({ kind: "done", data }),
      -1,
    );
    EventsOn(
      "conversion:failed",
      (data: ConversionFailed) =>
        this.queue({
          kind: "failed",
          id: data.id,
          reason: data.cause,
          code: data.code,
        }),
      -1,
    );
    // A run's "conversion:stat" comes after all of its files' events.
    EventsOn("conversion:stat", () => this.statArrived(), -1);
  }

  /** Counts a run's end and wakes whoever waits for one. */
  private statArrived(): void {
    this.statsSeen++;
    const waiters = this.statWaiters.splice(0);
    for (const wake of waiters) wake(true);
  }

  /**
   * The next "conversion:stat"; false when none comes within
   * STAT_WAIT_MS (a lost event stream must not keep the run busy).
   */
  private nextStat(): Promise<boolean> {
    return new Promise((resolve) => {
      const timer = setTimeout(() => {
        const at = this.statWaiters.indexOf(wake);
        if (at >= 0) this.statWaiters.splice(at, 1);
        resolve(false);
      }, STAT_WAIT_MS);
      const wake = (arrived: boolean) => {
        clearTimeout(timer);
        resolve(arrived);
      };
      this.statWaiters.push(wake);
    });
  }

  /** Replaces the list and redraws. */
  setCurrAcceptedFiles(files: FileRow[]): void {
    this.currAcceptedFiles = files;
    this.indexById = new Map(files.map((row, i) => [row.id, i]));
    this.redrawStamp = Date.now();
  }

  /** Rows for accepted paths; others are skipped. Replaces the list. */
  addPaths(paths: readonly string[], base?: string): void {
    this.setCurrAcceptedFiles(this.rowsFor(paths, base));
    this.table.firstPage();
  }

  private rowsFor(paths: readonly string[], base?: string): FileRow[] {
    return paths
      .filter((p) => isTypeIn(extensionOf(p), ACCEPTED_TYPES))
      .map((p) => newRow(p, base));
  }

  /**
   * Adds dropped or chosen paths: each accepted file becomes a row, and a
   * path that is not an accepted file is asked for as a folder, whose image
   * files follow it in path order. The new rows replace the list.
   */
  async addDropped(paths: readonly string[]): Promise<void> {
    const rows: FileRow[] = [];
    let found = 0;
    let taken = 0;
    for (const p of paths) {
      if (isTypeIn(extensionOf(p), ACCEPTED_TYPES)) {
        rows.push(newRow(p));
        continue;
      }
      let listing: FolderListing;
      try {
        listing = await FileManager.ListFolderImages(p);
      } catch (error) {
        console.error("cannot list", p, error);
        continue;
      }
      const files = (listing?.files ?? []).slice(0, FOLDER_FILE_LIMIT - taken);
      found += listing?.total ?? 0;
      taken += files.length;
      rows.push(...this.rowsFor(files, parentOf(p)));
    }
    if (found > taken) {
      notifyError(
        i18n.t("folderLimit", { count: FOLDER_FILE_LIMIT, total: found }),
      );
    }
    runInAction(() => {
      this.setCurrAcceptedFiles(rows);
      this.table.firstPage();
    });
  }

  /**
   * Takes the shell's file drops from now on (once per store): the paths
   * of a drop are added as addDropped adds them.
   */
  takeDrops(): void {
    if (this.dropsTaken) return;
    this.dropsTaken = true;
    OnFileDrop((_x, _y, paths) => void this.addDropped(paths), true);
  }

  /** Opens a folder (an output's) in the desktop's file manager. */
  openFolder(folder: string): void {
    FileManager.OpenFile(folder).catch((error) =>
      console.error("cannot open the folder:", error),
    );
  }

  /** The native dialog; no choice leaves the list alone. */
  async openDialog(): Promise<void> {
    let paths: string[] | null = null;
    try {
      paths = await Config.GetOpenMultipleFilesDialog();
    } catch (error) {
      console.error("the file dialog failed:", error);
    }
    if (paths && paths.length > 0) await this.addDropped(paths);
  }

  /** Whether ext may be converted with the current settings. */
  isValidType(ext: string): boolean {
    const engine = this.rootStore.configStore.config?.libvipscmdpath;
    if (!engine && !isTypeIn(ext, BUILT_IN_TYPES)) return false;
    return this.isValidTypePure(ext);
  }

  /** Whether ext is one of the accepted types. */
  isValidTypePure(ext: string): boolean {
    return isTypeIn(ext, ACCEPTED_TYPES);
  }

  /**
   * Hands one row to the backend; its status follows the outcome. `order` is
   * the row's place in the list, so that the run names outputs in list order
   * whichever call arrives first.
   */
  async processFile(row: FileRow, order?: number): Promise<void> {
    // Outcomes are applied per frame with the events: thousands of rows
    // answer at nearly the same time.
    const handed = (change: Partial<FileRow>) =>
      this.queue({ kind: "handed", id: row.id, change });
    if (!this.isValidType(row.ext)) {
      const engineOnly = this.isValidTypePure(row.ext);
      handed({
        status: "error",
        reason: "invalid type",
        code: engineOnly ? "needsEngine" : "other",
      });
      return;
    }
    try {
      await FileManager.HandleFile(handleFileJson(row, order));
      handed({ status: "pending", reason: undefined, code: undefined });
    } catch (error) {
      // The code comes with the file's "conversion:failed".
      handed({ status: "error", reason: String(error) });
    }
  }

  /**
   * Every row through processFile without waiting for the others; settles
   * when all have. The calls start in one go, so the bridge sends them
   * together.
   */
  async processFiles(): Promise<void> {
    await Promise.allSettled(
      this.currAcceptedFiles.map((row, i) => this.processFile(row, i)),
    );
    this.flushUpdates();
  }

  /** The optimise button: hand every row over, then convert. */
  async run(): Promise<void> {
    if (this.currAcceptedFiles.length === 0) {
      notifyError(i18n.t("dragTip"));
      return;
    }
    dismissRunSummary();
    notifySuccess(i18n.t("processStart"));
    const generation = ++this.runGeneration;
    const rows = this.currAcceptedFiles;
    this.running = true;
    this.runStartedAt = Date.now();
    // Every row counts from the start; those refused at hand-over leave it.
    this.runTotal = rows.length;
    this.runFinished = 0;
    // A second run shows every row pending until its new result arrives.
    this.setCurrAcceptedFiles(rows.map((row) => pendingAgain(row)));
    // The busy button and the notification are drawn before the hand-over,
    // which for thousands of rows is work of its own.
    await new Promise<void>((resolve) => nextFrame(resolve));
    // Stopped or reset in the meantime: nothing was handed over.
    if (generation === this.runGeneration) {
      try {
        await this.processFiles();
      } catch (error) {
        console.error("handing the files over failed:", error);
      }
    }
    const statsBefore = this.statsSeen;
    if (generation === this.runGeneration) {
      try {
        await FileManager.Convert();
      } catch (error) {
        console.error("the conversion run failed:", error);
      }
    }
    await this.settle(rows, generation, statsBefore);
    const ended = rows
      .map((row) => this.rowById(row.id))
      .filter((row): row is FileRow => row !== undefined);
    runInAction(() => {
      if (generation === this.runGeneration) this.running = false;
    });
    const outcome = runOutcome(ended);
    // The summary first, then the hints it explains.
    if (outcome.kind === "success") notifySuccess(i18n.t("processEnd"));
    else if (outcome.kind === "partial") {
      notifyRunSummary(
        i18n.t("runSomeFailed", {
          failed: outcome.failed,
          total: outcome.total,
        }),
        "warning",
      );
    } else {
      notifyRunSummary(
        i18n.t("runNoneConverted", { count: outcome.failed }),
        "error",
      );
    }
    if (ended.some((row) => row.code === "needsEngine")) notifyNeedsEngine();
  }

  /**
   * Applies the run's events until its "conversion:stat" has come (events
   * may still be on their way when the run's call returns), or until every
   * row has its outcome, or the run was stopped.
   */
  private async settle(
    rows: FileRow[],
    generation: number,
    statsBefore: number,
  ): Promise<void> {
    for (;;) {
      const ended = this.statsSeen > statsBefore;
      this.flushUpdates();
      if (generation !== this.runGeneration || ended) return;
      const open = rows.some(
        (row) => this.rowById(row.id)?.status === "pending",
      );
      if (!open || !(await this.nextStat())) {
        this.flushUpdates();
        return;
      }
    }
  }

  /** The stop button: cancel without waiting, free the button now. */
  stop(): void {
    FileManager.Cancel().catch((error) =>
      console.error("cancel failed:", error),
    );
    this.running = false;
    this.runGeneration++;
    this.setCurrAcceptedFiles(this.currAcceptedFiles.slice());
  }

  /** The reset button: empties the list on the page only. */
  reset(): void {
    this.updates.clear();
    this.setCurrAcceptedFiles([]);
    this.running = false;
    this.runGeneration++;
    this.table.firstPage();
  }

  /** Number of listed rows. */
  get rowCount(): number {
    return this.currAcceptedFiles.length;
  }

  /** The row with this id, if it is still listed. */
  rowById(id: string): FileRow | undefined {
    const index = this.indexById.get(id);
    return index === undefined ? undefined : this.currAcceptedFiles[index];
  }

  /** Gives a row a fresh token for its result's address. */
  touchResult(id: string): void {
    this.replaceRow(id, { crandom: Math.random() });
  }

  private queue(update: Update): void {
    this.updates.push(update);
  }

  /** Applies every queued event with one copy of the list. */
  flushUpdates(): void {
    const updates = this.updates.take();
    if (updates.length === 0) return;
    let files: FileRow[] | null = null;
    let finished = 0;
    let refused = 0;
    for (const update of updates) {
      const id = update.kind === "done" ? update.data.id : update.id;
      const index = this.indexById.get(id);
      if (index === undefined) continue;
      files ??= this.currAcceptedFiles.slice();
      // A file that fails at intake is reported twice (its call fails, and
      // its "conversion:failed" arrives), in either order: it counts once.
      const wasError = files[index].status === "error";
      files[index] = applyUpdate(files[index], update);
      if (update.kind === "done") finished++;
      else if (update.kind === "failed" && !wasError) finished++;
      else if (
        update.kind === "handed" &&
        update.change.status === "error" &&
        !wasError
      ) {
        refused++;
      }
    }
    if (!files) return;
    // Rows keep their places, so the id index stays valid.
    this.currAcceptedFiles = files;
    this.runFinished += finished;
    this.runTotal -= refused;
  }

  private replaceRow(id: string, change: Partial<FileRow>): void {
    const index = this.indexById.get(id);
    if (index === undefined) return;
    const files = this.currAcceptedFiles.slice();
    files[index] = { ...files[index], ...change };
    this.setCurrAcceptedFiles(files);
  }
}

/** The folder that holds path ("/" for a top-level one). */
function parentOf(path: string): string {
  const slashed = path.replace(/\\/g, "/").replace(/\/+$/, "");
  const cut = slashed.lastIndexOf("/");
  return cut <= 0 ? "/" : slashed.slice(0, cut);
}

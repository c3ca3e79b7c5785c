import {
  compareShallow,
  computed,
  makeAutoObservable,
  observableRef,
  runInAction,
} from "mobx";
import {
  Config,
  EventsOn,
  FileManager,
  type ConversionComplete,
  type ConversionFailed,
  type Notify,
} from "../bridge";
import { ACCEPTED_TYPES, BUILT_IN_TYPES } from "../formats/registry";
import i18n from "../i18n";
import { notifyNeedsEngine } from "../notify/engineNote";
import { notifyError, notifySuccess, notifyWarning } from "../notify/notify";
import {
  PAGE_SIZES,
  STATUSES,
  extensionOf,
  filterAndSort,
  handleFileJson,
  isTypeIn,
  newRow,
  pageCount,
  pageOf,
  runOutcome,
  savingRatio,
  type FileRow,
  type FileStatus,
  type SortKey,
} from "./homeRows";
import type { RootStore } from "./RootStore";

export type { FileRow, FileStatus } from "./homeRows";
export { savingRatio } from "./homeRows";

/** Payload of "conversion:complete". */
export type CompletePayload = ConversionComplete;

/** A "notify" event: written to the console only. */
export type NotifyPayload = Notify;

/** Files found in one dropped folder, as the file manager lists them. */
export type FolderListing = { files: string[] | null; total: number };

/** At most this many files are taken from the folders of one drop. */
export const FOLDER_FILE_LIMIT = 10_000;

export const COLUMN_KEYS = [
  "id",
  "path",
  "ext",
  "size",
  "compressed",
  "ratio",
  "status",
  "actions",
] as const;
export type ColumnKey = (typeof COLUMN_KEYS)[number];

type Update =
  | { kind: "done"; data: CompletePayload }
  | { kind: "failed"; id: string; reason: string; code: string }
  | { kind: "handed"; id: string; change: Partial<FileRow> };

/** Runs fn at the next frame, or soon when frames are not drawn (hidden). */
function nextFrame(fn: () => void): void {
  let ran = false;
  const once = () => {
    if (ran) return;
    ran = true;
    fn();
  };
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(once);
  setTimeout(once, 100);
}

/**
 * The home view's file list, its table state and the conversion run.
 *
 * Created once per document with the root store; it subscribes to the
 * conversion events right then, so the subscriptions exist exactly once per
 * document. Completion and failure events are queued and applied together
 * once per animation frame, with one copy of the list per frame.
 */
export class HomeStore {
  currAcceptedFiles: FileRow[] = [];
  /** Time of the last replacement of the list, in milliseconds. */
  redrawStamp = Date.now();

  search = "";
  statuses: FileStatus[] = [...STATUSES];
  columns: ColumnKey[] = COLUMN_KEYS.filter((k) => k !== "id" && k !== "size");
  /** No sort: rows in the order they were added. */
  sort: { key: SortKey; descending: boolean } | null = null;
  page = 1;
  pageSize: number = PAGE_SIZES[0];

  /** A run is under way and the optimise button is busy. */
  running = false;
  runStartedAt = 0;
  /** Rows of the run not refused at hand-over, and how many of them ended. */
  runTotal = 0;
  runFinished = 0;

  readonly rootStore: RootStore;
  private indexById = new Map<string, number>();
  private queued: Update[] = [];
  private flushScheduled = false;
  private runGeneration = 0;

  constructor(rootStore: RootStore) {
    this.rootStore = rootStore;
    makeAutoObservable<
      HomeStore,
      "indexById" | "queued" | "flushScheduled" | "runGeneration" | "queue"
    >(this, {
      rootStore: false,
      // Bookkeeping that nothing draws: plain fields, and queueing an event
      // is no action, so the thousands of events of a run cost no reactions.
      indexById: false,
      queued: false,
      flushScheduled: false,
      runGeneration: false,
      queue: false,
      currAcceptedFiles: observableRef,
      // The same rows give the same page: events for rows elsewhere in the
      // list redraw nothing of the table.
      pageRows: computed({ equals: compareShallow }),
    });
    EventsOn(
      "conversion:complete",
      (data: CompletePayload) => this.queue({ kind: "done", data }),
      -1,
    );
    EventsOn(
      "conversion:stat",
      (data: unknown) => console.log("conversion:stat", data),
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
    EventsOn(
      "notify",
      (data: NotifyPayload) => console.log("notify", data),
      -1,
    );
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
    this.page = 1;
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
      this.page = 1;
    });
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
      try {
        await FileManager.Convert();
      } catch (error) {
        console.error("the conversion run failed:", error);
      }
    }
    await this.settle(rows, generation);
    const ended = rows
      .map((row) => this.rowById(row.id))
      .filter((row): row is FileRow => row !== undefined);
    runInAction(() => {
      if (generation === this.runGeneration) this.running = false;
    });
    const outcome = runOutcome(ended);
    if (outcome.kind === "success") notifySuccess(i18n.t("processEnd"));
    else if (outcome.kind === "partial") {
      notifyWarning(
        i18n.t("runSomeFailed", {
          failed: outcome.failed,
          total: outcome.total,
        }),
      );
    } else notifyError(i18n.t("runNoneConverted", { count: outcome.failed }));
    if (ended.some((row) => row.code === "needsEngine")) notifyNeedsEngine();
  }

  /**
   * Waits, a short while at most, until every row of the run has its
   * outcome: events may still be on their way when the run's call returns.
   */
  private async settle(rows: FileRow[], generation: number): Promise<void> {
    for (let i = 0; i < 20; i++) {
      this.flushUpdates();
      if (generation !== this.runGeneration) return;
      const open = rows.some(
        (row) => this.rowById(row.id)?.status === "pending",
      );
      if (!open) return;
      await new Promise((resolve) => setTimeout(resolve, 100));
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
    this.queued = [];
    this.setCurrAcceptedFiles([]);
    this.running = false;
    this.runGeneration++;
    this.page = 1;
  }

  setSearch(text: string): void {
    this.search = text;
    this.page = 1;
  }

  /** Chooses the shown statuses; at least one stays chosen. */
  setStatuses(statuses: FileStatus[]): void {
    if (statuses.length === 0) return;
    this.statuses = statuses;
    this.page = 1;
  }

  /** Chooses the shown columns; at least one stays chosen. */
  setColumns(columns: ColumnKey[]): void {
    if (columns.length === 0) return;
    this.columns = COLUMN_KEYS.filter((k) => columns.includes(k));
  }

  /** A click on a sortable heading: that column, direction toggled. */
  toggleSort(key: SortKey): void {
    this.sort =
      this.sort?.key === key
        ? { key, descending: !this.sort.descending }
        : { key, descending: false };
  }

  setPageSize(size: number): void {
    this.pageSize = size;
    this.page = 1;
  }

  setPage(page: number): void {
    this.page = Math.min(Math.max(1, page), this.pageCount);
  }

  /** Rows after search and status filter, sorted across all of them. */
  get filteredRows(): FileRow[] {
    return filterAndSort(this.currAcceptedFiles, {
      search: this.search,
      statuses: this.statuses,
      sort: this.sort,
      page: this.page,
      pageSize: this.pageSize,
    });
  }

  /** Number of listed rows. */
  get rowCount(): number {
    return this.currAcceptedFiles.length;
  }

  get pageCount(): number {
    return pageCount(this.filteredRows.length, this.pageSize);
  }

  get pageRows(): FileRow[] {
    return pageOf(this.filteredRows, this.page, this.pageSize);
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
    this.queued.push(update);
    if (this.flushScheduled) return;
    this.flushScheduled = true;
    nextFrame(() => this.flushUpdates());
  }

  /** Applies every queued event with one copy of the list. */
  flushUpdates(): void {
    this.flushScheduled = false;
    const updates = this.queued;
    if (updates.length === 0) return;
    this.queued = [];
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

/** Whether every field of change already has its value in row. */
function holds(row: FileRow, change: Partial<FileRow>): boolean {
  return (Object.keys(change) as (keyof FileRow)[]).every(
    (key) => row[key] === change[key],
  );
}

/** The row after an update; the same object when nothing changes. */
function applyUpdate(row: FileRow, update: Update): FileRow {
  if (update.kind === "handed") {
    return holds(row, update.change) ? row : { ...row, ...update.change };
  }
  if (update.kind === "failed") {
    return {
      ...row,
      status: "error",
      reason: update.reason,
      code: update.code,
    };
  }
  const { data } = update;
  return {
    ...row,
    status: "done",
    reason: undefined,
    code: undefined,
    size: data.beforeSize,
    compressed: data.size,
    targetPath: data.path,
    ratio: savingRatio(data.beforeSize, data.size),
    key: crypto.randomUUID(),
  };
}

/** The row as a new run starts it; the same object when it is so already. */
function pendingAgain(row: FileRow): FileRow {
  const fresh: Partial<FileRow> = {
    status: "pending",
    reason: undefined,
    code: undefined,
    size: undefined,
    compressed: undefined,
    targetPath: undefined,
    ratio: undefined,
  };
  return holds(row, fresh) ? row : { ...row, ...fresh };
}

/** The folder that holds path ("/" for a top-level one). */
function parentOf(path: string): string {
  const slashed = path.replace(/\\/g, "/").replace(/\/+$/, "");
  const cut = slashed.lastIndexOf("/");
  return cut <= 0 ? "/" : slashed.slice(0, cut);
}

/**
 * The home view's row logic, free of React and MobX: naming and acceptance
 * of dropped paths, the saving ratio, the byte format, and the filtering,
 * sorting and paging of the table.
 */

export type FileStatus = "pending" | "done" | "error";

/** One row of the home view's file list. */
export type FileRow = {
  id: string;
  key: string;
  /** Display name: no folder, no extension. */
  name: string;
  /** Extension in capitals. */
  ext: string;
  /** Absolute path of the source. */
  preview: string;
  random?: number;
  status: FileStatus;
  /** For an error: the whole technical text of the failure. */
  reason?: string;
  /** For an error: the kind of failure, as the backend names it. */
  code?: string;
  size?: number;
  compressed?: number;
  targetPath?: string;
  ratio?: string;
  /**
   * The outputs missed the size budget; the smallest were kept. `size` is
   * the largest that missed it, `budget` the budget, both in bytes.
   */
  overBudget?: { size: number; budget: number };
  /** The kept metadata the outputs' format cannot hold ("GIF holds none"). */
  metadataNotKept?: string;
  /**
   * How the main output was written: its format, the encoder's quality and,
   * when a look was searched, its score against the source and the target.
   */
  look?: {
    format: string;
    quality: number;
    score?: number;
    target?: number;
    /** Target "best" chose the format. */
    best?: boolean;
  };
  /** Its output holds only the first frame of the animated source. */
  firstFrameOnly?: boolean;
  crandom?: number;
  /**
   * For a file found in a dropped folder: the folder that held the dropped
   * folder, so the file's place below it can be sent along.
   */
  base?: string;
};

export const STATUSES: readonly FileStatus[] = ["done", "pending", "error"];
export const PAGE_SIZES = [15, 30, 60] as const;

/** The text after the last "." of a path (all of it without one), in capitals. */
export function extensionOf(path: string): string {
  const dot = path.lastIndexOf(".");
  return (dot < 0 ? path : path.slice(dot + 1)).toUpperCase();
}

/** The name without folder and extension; "\" counts as "/". */
export function displayName(path: string): string {
  const slashed = path.replace(/\\/g, "/");
  const base = slashed.slice(slashed.lastIndexOf("/") + 1);
  const dot = base.lastIndexOf(".");
  return dot < 0 ? base : base.slice(0, dot);
}

/** Whether ext (any case) is one of the given types. */
export function isTypeIn(ext: string, types: readonly string[]): boolean {
  return types.includes(ext.toUpperCase());
}

/** The folder of `path` below `base`, "/"-separated; "" when not below. */
export function relativeDir(path: string, base: string): string {
  const slashed = path.replace(/\\/g, "/");
  const dir = slashed.slice(0, Math.max(slashed.lastIndexOf("/"), 0));
  const root = base.replace(/\\/g, "/").replace(/\/+$/, "");
  if (dir === root) return "";
  return dir.startsWith(root + "/") ? dir.slice(root.length + 1) : "";
}

/** A fresh pending row for an accepted path. */
export function newRow(path: string, base?: string): FileRow {
  const row: FileRow = {
    id: crypto.randomUUID(),
    key: crypto.randomUUID(),
    name: displayName(path),
    ext: extensionOf(path),
    preview: path,
    random: Math.random(),
    status: "pending",
  };
  if (base !== undefined) row.base = base;
  return row;
}

/** The saving as text: 100 - compressed / size * 100, two decimals and "%". */
export function savingRatio(size: number, compressed: number): string {
  if (!size) return "0.00%";
  return `${(100 - (compressed / size) * 100).toFixed(2)}%`;
}

const BYTE_UNITS = [
  "Bytes",
  "KB",
  "MB",
  "GB",
  "TB",
  "PB",
  "EB",
  "ZB",
  "YB",
] as const;

/** 1023 gives "1023 Bytes", 1536 "1.5 KB", 2097152 "2 MB"; 0 "0 Bytes". */
export function formatBytes(bytes: number | null | undefined): string {
  const value = Number(bytes) || 0;
  if (value <= 0) return "0 Bytes";
  let k = Math.floor(Math.log(value) / Math.log(1024));
  // Guard the logarithm's rounding at exact powers.
  while (k > 0 && 1024 ** k > value) k--;
  while (k < BYTE_UNITS.length - 1 && 1024 ** (k + 1) <= value) k++;
  const scaled = Number((value / 1024 ** k).toFixed(2));
  return `${scaled} ${BYTE_UNITS[k]}`;
}

/**
 * The JSON text HandleFile takes for a row; `order` is the row's place in the
 * hand-over, by which the backend names same-named outputs.
 */
export function handleFileJson(row: FileRow, order?: number): string {
  const ext = row.ext.toLowerCase();
  const description: Record<string, string | number> = {
    path: row.preview,
    preview: row.preview,
    ext,
    type: ext,
    id: row.id,
    name: displayName(row.preview),
  };
  if (row.base !== undefined) {
    const dir = relativeDir(row.preview, row.base);
    if (dir) description.relDir = dir;
  }
  if (order !== undefined) description.order = order;
  return JSON.stringify(description);
}

/**
 * A sortable column's key. The display name's column keeps the key "path"
 * it has always had, as a key of the table's view state; its rows hold the
 * name under `name`.
 */
export type SortKey =
  "id" | "path" | "ext" | "size" | "compressed" | "ratio" | "status";
export type Sort = { key: SortKey; descending: boolean } | null;

export type TableQuery = {
  search: string;
  statuses: readonly FileStatus[];
  sort: Sort;
  page: number;
  pageSize: number;
};

function ratioValue(ratio: string | undefined): number | undefined {
  return ratio === undefined ? undefined : Number.parseFloat(ratio);
}

function sortValue(row: FileRow, key: SortKey): string | number | undefined {
  if (key === "ratio") return ratioValue(row.ratio);
  return key === "path" ? row.name : row[key];
}

/** Missing values sort first; otherwise plain less-than. */
function compare(a: string | number | undefined, b: typeof a): number {
  if (a === b) return 0;
  if (a === undefined) return -1;
  if (b === undefined) return 1;
  return a < b ? -1 : a > b ? 1 : 0;
}

/** Rows left after the search and the status filter, sorted; stable. */
export function filterAndSort(rows: readonly FileRow[], q: TableQuery) {
  const needle = q.search.toLowerCase();
  const allStatuses = STATUSES.every((s) => q.statuses.includes(s));
  const kept = rows.filter(
    (row) =>
      (!needle || row.name.toLowerCase().includes(needle)) &&
      (allStatuses || q.statuses.includes(row.status)),
  );
  const sort = q.sort;
  if (!sort) return kept;
  const order = sort.descending ? -1 : 1;
  return kept
    .map((row, index) => ({ row, index, value: sortValue(row, sort.key) }))
    .sort((a, b) => order * compare(a.value, b.value) || a.index - b.index)
    .map((entry) => entry.row);
}

/** Number of pages for a count of rows; at least 1. */
export function pageCount(count: number, pageSize: number): number {
  return Math.max(1, Math.ceil(count / pageSize));
}

/** The rows of one page (1-based). */
export function pageOf<T>(rows: readonly T[], page: number, pageSize: number) {
  const start = (page - 1) * pageSize;
  return rows.slice(start, start + pageSize);
}

/**
 * The address under which the pages' own origin serves a file from disk:
 * the absolute path ("/" put in front when missing), each part escaped,
 * then "?t=" and a token that keeps an older copy from being shown, and
 * "&w=" with the width of a reduced picture when one is enough.
 */
export function previewUrl(
  path: string,
  token: number | undefined,
  width?: number,
): string {
  const absolute = path.startsWith("/") ? path : `/${path}`;
  const escaped = absolute.split("/").map(encodeURIComponent).join("/");
  const query = `?t=${token ?? ""}${width ? `&w=${width}` : ""}`;
  return escaped + query;
}

/**
 * Paths carried by a drop's text data: "text/uri-list" (file:// URIs, "#"
 * lines are comments) or else "text/plain" absolute paths, one per line.
 */
export function droppedTextPaths(uriList: string, plain: string): string[] {
  const lines = (text: string) =>
    text
      .split(/\r?\n/)
      .map((line) => line.trim())
      .filter((line) => line && !line.startsWith("#"));
  const fromUri = (uri: string): string | null => {
    try {
      const url = new URL(uri);
      return url.protocol === "file:" ? decodeURIComponent(url.pathname) : null;
    } catch {
      return null;
    }
  };
  if (uriList.trim()) {
    return lines(uriList)
      .map(fromUri)
      .filter((p): p is string => p !== null);
  }
  return lines(plain)
    .map((line) => (line.startsWith("file://") ? fromUri(line) : line))
    .filter((p): p is string => p !== null && p.startsWith("/"));
}

/** The locale key of the short reason a failed row shows, by failure code. */
const REASON_KEYS: Record<string, string> = {
  notAFolder: "reasonNotAFolder",
  noFolder: "reasonNoFolder",
  noSpace: "reasonNoSpace",
  noPermission: "reasonNoPermission",
  needsEngine: "reasonNeedsEngine",
  damaged: "reasonDamaged",
  tooLarge: "reasonTooLarge",
  changed: "reasonChanged",
  unreadable: "reasonUnreadable",
  engineFailed: "reasonEngineFailed",
};

/**
 * The locale key of a failure's short reason; null when the failure has no
 * code yet (its row then shows the cause itself).
 */
export function reasonKey(code: string | undefined): string | null {
  if (code === undefined || code === "") return null;
  return REASON_KEYS[code] ?? "reasonOther";
}

export type RunOutcome =
  | { kind: "success" }
  | { kind: "partial"; failed: number; total: number }
  | { kind: "none"; failed: number };

/**
 * What the end of a run says, from its rows' states: no failure (success),
 * some files failed beside converted ones (partial: failed of total rows),
 * or failures and nothing converted (none).
 */
export function runOutcome(rows: readonly Pick<FileRow, "status">[]) {
  const failed = rows.filter((row) => row.status === "error").length;
  const done = rows.filter((row) => row.status === "done").length;
  if (failed === 0) return { kind: "success" } as RunOutcome;
  if (done === 0) return { kind: "none", failed } as RunOutcome;
  return { kind: "partial", failed, total: rows.length } as RunOutcome;
}

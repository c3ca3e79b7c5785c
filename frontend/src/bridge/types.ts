/**
 * Shapes of the values the backend hands the pages through the bridge.
 */

/** One extra resized variant: 0 fill, 1 fit, 2 smart crop. */
export type SizeEntry = {
  width?: number;
  height?: number;
  strategy: number;
};

/** Preset records; every key is left out when false, 0, "" or empty. */
export type PresetFilter = { name?: string; argsType?: string; args?: string };
export type PresetGroup = {
  enable?: boolean;
  name?: string;
  filters?: PresetFilter[] | null;
};
export type Plan = {
  isDefault?: boolean;
  enable?: boolean;
  name?: string;
  version?: string;
  groups?: PresetGroup[] | null;
};

/** Save options of one format for the `vips` tool, by their JSON keys. */
export type FormatOption = Record<
  string,
  string | number | boolean | number[] | null
>;

/** The settings record: its twenty keys. Empty lists arrive as null. */
export type AppConfig = {
  /** Lossless mode: no output pixel changes (JPEG from its coefficients, PNG and WebP lossless). */
  lossless?: boolean;
  outDir: string;
  overwritetarget: boolean;
  target: string;
  prefix: string;
  suffix: string;
  sizes: SizeEntry[] | null;
  version: string;
  libvipscmdpath: string;
  plans: Plan[] | null;
  /** Size budget of lossy built-in outputs in bytes; 0 for none. */
  maxBytes: number;
  /** What outputs keep of the source's metadata; absent reads as "none". */
  metadata?: "none" | "nolocation" | "all" | "";
  /** Outputs get the source's file times. */
  keepDates?: boolean;
  /**
   * An animated source becomes an animated output where the target holds
   * animations; absent reads as on.
   */
  keepAnimations?: boolean;
  /**
   * What becomes of a source its output replaces (overwrite mode); absent
   * reads as "trash".
   */
  originals?: "trash" | "backup" | "replace" | "";
  quality: number;
  /**
   * The visual target each output's quality is searched for:
   * "visually-lossless", "high", "good" or a SSIMULACRA 2 score; absent or
   * "" for none (the quality applies). The built-in route's only.
   */
  look?: string;
  /** With target "best": the formats tried ("webp,avif"); "" reads as those two. */
  candidates?: string;
} & {
  /** The save option records, by the settings keys the format rows name. */
  [option: `${string}Option`]: FormatOption;
};

/** All-time usage totals. */
export type Stats = {
  byteCount: number;
  imageCount: number;
  timeCount: number;
};

/** Files of one output format in a logged run, and their sizes in bytes. */
export type FormatRun = { files: number; before: number; after: number };

/** One conversion run of the run log (runs.json). */
export type LoggedRun = FormatRun & {
  /** Milliseconds since the Unix epoch. */
  date: number;
  /** By output extension, lower case ("webp"). */
  formats: Record<string, FormatRun>;
};

/** The run log, oldest run first; empty when it is missing or damaged. */
export type RunHistory = { runs: LoggedRun[] };

/** Payload of "conversion:complete". */
export type ConversionComplete = {
  id: string;
  path: string;
  size: number;
  beforeSize: number;
  /** The outputs missed the size budget even at the lowest quality tried. */
  overBudget?: boolean;
  /** What the outputs' format cannot hold of the kept metadata ("GIF holds none"). */
  metadataNotKept?: string;
  /** The source is an animation and its output holds the first frame only. */
  firstFrameOnly?: boolean;
  /** With overBudget: the budget, in bytes. */
  budget?: number;
  /** With overBudget: the size of the largest output that missed it. */
  overBudgetSize?: number;
  /** How the main output was written: its format and encoder quality. */
  format?: string;
  quality?: number;
  /** Its SSIMULACRA 2 score against the source, when a look was searched. */
  score?: number;
  /** The look's score, when one was searched. */
  target?: number;
  /** Target "best" chose `format` among its candidates. */
  best?: boolean;
};

/** Payload of "conversion:stat". */
export type ConversionStat = {
  count: number;
  resizes: number;
  savings: number;
  time: number;
};

/** Payload of "notify"; `id` names the file whose conversion failed. */
export type Notify = { msg: string; type: string; id?: string };

/**
 * Payload of "conversion:failed": a file that could not be taken in or
 * converted. `cause` is the whole technical text, `code` names the kind of
 * failure ("notAFolder", "noFolder", "noSpace", "noPermission",
 * "needsEngine", "damaged", "tooLarge", "changed", "unreadable",
 * "engineFailed", "other").
 */
export type ConversionFailed = {
  id: string;
  name: string;
  cause: string;
  code: string;
};

/** The last run that replaced sources, as the undo journal holds it. */
export type LastRun = {
  count: number;
  /** Kept as hidden backups beside themselves. */
  backups: number;
  /** Of those, kept so because the Trash refused them. */
  noTrash: number;
  time: number;
};

/** What an undo put back, and what it could not. */
export type UndoReport = {
  restored: string[];
  failed: { path: string; cause: string }[];
};

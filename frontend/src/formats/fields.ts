/**
 * The format tables' rows: each names a field of an option record and says
 * only how the pages show it (label, control, place). `formatTable` joins
 * them with the record's rows in the description, which give every key's
 * type, default, range and choices.
 */
import { OPTIONS, planType, type OptionRow } from "./registry";
import type {
  Choice,
  ChoiceLabels,
  FieldEntry,
  FormatField,
  FormatTable,
} from "./types";

type SliderExtra = { suffix?: string; numberField?: boolean };

export const slider = (
  key: string,
  label: string,
  order: number,
  extra: SliderExtra = {},
): FieldEntry => ({ key, control: "slider", label, order, ...extra });

export const chip = (
  key: string,
  label: string,
  order: number,
): FieldEntry => ({
  key,
  control: "switch",
  label,
  order,
});

export const choice = (
  key: string,
  label: string,
  order: number,
  labels: ChoiceLabels = {},
  planDefault?: string,
): FieldEntry => ({
  key,
  control: "choice",
  label,
  order,
  labels,
  planDefault,
});

export const hidden = (key: string): FieldEntry => ({ key, control: "none" });

/** Recurring fields. */
export const quality = (order: number) => slider("q", "Quality", order);
export const progressive = (order: number) =>
  chip("interlace", "progressiveImage", order);
export const lossless = (order: number) => chip("lossless", "lossless", order);
export const dither = (order: number) => slider("dither", "dither", order);
export const bitdepth = (max: 8 | 16, order: number) =>
  slider("bitdepth", "bitdepth", order, {
    suffix: max === 8 ? "(1, 2, 4, 8)" : "(1, 2, 4, 8, 12, 16)",
  });
/** Tile width and height, in pixels; the range is too wide to drag across. */
export const tileSizes = (order: number) => [
  slider("tile_width", "tileWidth", order, { numberField: true }),
  slider("tile_height", "tileHeight", order + 1, { numberField: true }),
];

/** Metadata kept in the output; `planDefault` where the record's differs. */
export const metadata = (order: number, planDefault?: string) =>
  choice(
    "keep",
    "retainMetadata",
    order,
    {
      names: { none: "none", "exif:xmp:iptc:icc:other:all": "all" },
      translate: true,
    },
    planDefault,
  );

/** Chroma subsampling; the texts are shown as written. */
export const subsampling = (order: number) =>
  choice("subsample_mode", "subsampleMode", order);

/** A drop-down's entries for a row's choices. */
export function choicesOf(values: readonly string[], labels: ChoiceLabels) {
  return values.map((value): Choice => ({
    value,
    label: labels.names ? (labels.names[value] ?? "") : value.toUpperCase(),
    ...(labels.translate ? { translate: true } : {}),
  }));
}

/** What keeps an entry from standing for its row; "" when nothing does. */
function mismatch(entry: FieldEntry, row: OptionRow): string {
  const numeric = row.type === "int" || row.type === "real";
  if (entry.control === "slider" && !(numeric && row.range))
    return `a slider needs a number with a range, the row is ${row.type}`;
  if (entry.control === "switch" && row.type !== "bool")
    return `a switch needs a bool, the row is ${row.type}`;
  if (entry.control === "choice") {
    if (row.type !== "text" || !row.choices)
      return `a choice needs a text with choices, the row is ${row.type}`;
    const named = entry.labels.names;
    const unnamed = row.choices.filter((v) => named && !named[v]);
    if (unnamed.length) return `no label for the choices ${unnamed}`;
    const extra = Object.keys(named ?? {}).filter(
      (v) => !row.choices!.includes(v),
    );
    if (extra.length) return `labels for no choices ${extra}`;
  }
  return "";
}

/** The field an entry names, with its row's facts. */
function resolve(option: string, entry: FieldEntry): FormatField {
  const at = `${option}.${entry.key}`;
  const row = OPTIONS[option]?.find((r) => r.key === entry.key);
  if (!row) throw new Error(`${at}: no such field in the description`);
  const wrong = mismatch(entry, row);
  if (wrong) throw new Error(`${at}: ${wrong}`);
  const common = {
    key: entry.key,
    def: row.default as string | number | boolean,
    real: row.type === "real",
    tool: row.tool,
  };
  switch (entry.control) {
    case "slider": {
      const [min, max, step] = row.range!;
      const { key: _k, control: _c, ...shown } = entry;
      return {
        ...common,
        type: "int",
        control: "slider",
        ...shown,
        min,
        max,
        step,
      };
    }
    case "choice":
      return {
        ...common,
        def: entry.planDefault ?? common.def,
        type: "string",
        control: "choice",
        label: entry.label,
        order: entry.order,
        choices: choicesOf(row.choices!, entry.labels),
      };
    case "switch":
      return {
        ...common,
        type: "bool",
        control: "switch",
        label: entry.label,
        order: entry.order,
      };
    case "none":
      return { ...common, type: planType(row), control: "none" };
  }
}

/**
 * A format's table: its fields (in the order the default plan lists them)
 * joined with their rows. Throws when an entry names no row of the record or
 * does not fit it, so a drifted table fails as soon as it is loaded.
 */
export function formatTable(
  option: string,
  tab: FormatTable["tab"],
  entries: readonly FieldEntry[],
  notInPlan: readonly string[],
): FormatTable {
  return {
    option,
    tab,
    fields: entries.map((entry) => resolve(option, entry)),
    notInPlan,
  };
}

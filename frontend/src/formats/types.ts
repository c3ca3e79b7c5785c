import type { ArgsType } from "../preferences/encoding";

/** One entry of a drop-down: the stored value and its text (a locale key or a literal). */
export type Choice = { value: string; label: string; translate?: boolean };

type Common = {
  /** The field's key inside the option record. */
  key: string;
  /** The default value, as the default plan carries it. */
  def: string | number | boolean;
  /** The plan's default differs from the record's on purpose. */
  planDefault?: true;
  /** A real number in the record (the plan stores every number as "int"). */
  real?: true;
  /** The value never reaches the `vips` tool (the built-in route may read it). */
  notForTool?: true;
};

export type SliderField = Common & {
  type: "int";
  control: "slider";
  label: string;
  min: number;
  max: number;
  step?: number;
  /** Put directly after the label text. */
  suffix?: string;
  /** Place among the sliders and choices, top to bottom. */
  order: number;
  /** A number field beside the slider, for ranges too wide to drag across. */
  numberField?: boolean;
};

export type ChoiceField = Common & {
  type: "string";
  control: "choice";
  label: string;
  choices: readonly Choice[];
  order: number;
};

export type SwitchField = Common & {
  type: "bool";
  control: "switch";
  label: string;
  /** Place in the row of chips, left to right. */
  order: number;
};

/** A field the default plan carries but no control edits. */
export type HiddenField = Common & { type: ArgsType; control: "none" };

export type FormatField = SliderField | ChoiceField | SwitchField | HiddenField;

/**
 * One output format: its option record's settings key, its panel's tab
 * title and target value (absent when it has no panel), its fields in the
 * order the default plan lists them, and the record's other fields, which
 * the plan leaves alone. Keys, types, defaults, ranges and choices are
 * checked against the backend's description (described.json).
 */
export type FormatTable = {
  option: string;
  tab?: { title: string; target: string };
  fields: readonly FormatField[];
  notInPlan: readonly string[];
};

/** The fields no plan carries in most records. */
export const NOT_IN_PLAN = ["background", "page_height", "profile"] as const;
/** The same in the PNG and GIF records, whose key is "page-height". */
export const NOT_IN_PLAN_DASHED = [
  "background",
  "page-height",
  "profile",
] as const;

/** The plan filter name of a field: "webpOption.q". */
export const filterName = (table: FormatTable, field: FormatField) =>
  `${table.option}.${field.key}`;

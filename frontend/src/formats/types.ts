import type { ArgsType } from "../preferences/encoding";

/** One entry of a drop-down: the stored value and its text (a locale key or a literal). */
export type Choice = { value: string; label: string; translate?: boolean };

/**
 * The texts of a drop-down's entries, by stored value. Without `names` an
 * entry shows its value in capitals ("none" as "NONE"); with `translate`
 * the names are locale keys.
 */
export type ChoiceLabels = {
  names?: Readonly<Record<string, string>>;
  translate?: true;
};

/**
 * What a page's table says of one field: its label, its control and its
 * place. Everything else about the field is its row in the description.
 */
export type FieldEntry =
  | {
      key: string;
      control: "slider";
      label: string;
      /** Place among the sliders and choices, top to bottom. */
      order: number;
      /** Put directly after the label text. */
      suffix?: string;
      /** A number field beside the slider, for ranges too wide to drag across. */
      numberField?: boolean;
    }
  | {
      key: string;
      control: "choice";
      label: string;
      order: number;
      labels: ChoiceLabels;
      /** The plan's default, where it differs from the record's on purpose. */
      planDefault?: string;
    }
  | { key: string; control: "switch"; label: string; order: number }
  /** A field the default plan carries but no control edits. */
  | { key: string; control: "none" };

type Common = {
  /** The field's key inside the option record. */
  key: string;
  /** The default value, as the default plan carries it. */
  def: string | number | boolean;
  /** A real number in the record (the plan stores every number as "int"). */
  real: boolean;
  /** The value reaches the `vips` tool. */
  tool: boolean;
};

export type SliderField = Common & {
  type: "int";
  control: "slider";
  label: string;
  min: number;
  max: number;
  step: number;
  suffix?: string;
  order: number;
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
  order: number;
};

export type HiddenField = Common & { type: ArgsType; control: "none" };

/** A field as the panels and the default plan use it: its entry and its row. */
export type FormatField = SliderField | ChoiceField | SwitchField | HiddenField;

/**
 * One output format: its option record's settings key, its panel's tab
 * title and target value (absent when it has no panel), its fields in the
 * order the default plan lists them, and the record's other fields, which
 * the plan leaves alone.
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

import { FORMATS, TARGET_FORMATS } from "../formats/registry";

/** The target whose format is searched per picture among its candidates. */
export const BEST_FORMAT = "best";

/** The target choices of the convert-format tab, in the order offered. */
export type TargetChoice = {
  value: string;
  /** A locale key, or the text itself. */
  label: string;
  translate?: boolean;
  /** Only the external engine writes it. */
  engine: boolean;
};

/**
 * A source kept in its own type needs the engine only when the built-in
 * route reads a format it cannot write.
 */
const originNeedsEngine = FORMATS.some(
  (f) => f.decode === "builtIn" && f.encode !== "builtIn",
);

export const TARGETS: readonly TargetChoice[] = [
  {
    value: "originType",
    label: "originType",
    translate: true,
    engine: originNeedsEngine,
  },
  ...TARGET_FORMATS.map((f) => ({
    value: f.name,
    label: f.label,
    engine: f.encode !== "builtIn",
  })),
  // The smallest of the candidates that looks the same (built-in route).
  { value: BEST_FORMAT, label: "bestFormat", translate: true, engine: false },
];

export const needsEngine = (value: string | undefined) =>
  TARGETS.find((c) => c.value === value)?.engine ?? false;

/**
 * Plan values as text: how a filter's `args` encode a value of its
 * `argsType`, and how a dotted settings path addresses a place in the
 * settings copy.
 */

export type ArgsType = "string" | "int" | "bool" | "json";

/** A filter value before encoding. */
export type FilterValue = unknown;

/** The text that stores a value of the given type. */
export function encodeArgs(type: ArgsType, value: FilterValue): string {
  switch (type) {
    case "string":
      return value == null ? "" : String(value);
    case "int":
      return String(Number(value));
    case "bool":
      return value ? "1" : "0";
    case "json":
      return JSON.stringify(value ?? null);
  }
}

/**
 * The value a text stores. An empty number text reads 0; a boolean is true
 * when its text reads as a non-zero number; unreadable JSON reads null.
 */
export function decodeArgs(
  type: ArgsType,
  text: string | undefined,
): FilterValue {
  const args = text ?? "";
  switch (type) {
    case "string":
      return args;
    case "int":
      return args.trim() === "" ? 0 : Number(args);
    case "bool": {
      const n = args.trim() === "" ? 0 : Number(args);
      return !Number.isNaN(n) && n !== 0;
    }
    case "json":
      try {
        return JSON.parse(args);
      } catch {
        return null;
      }
  }
}

/**
 * Splits a settings path into its steps: "jpgOption.q" gives
 * ["jpgOption", "q"]; "plans[0].groups[1].filters.[2]" gives
 * ["plans", 0, "groups", 1, "filters", 2].
 */
export function pathSteps(path: string): Array<string | number> {
  const steps: Array<string | number> = [];
  for (const part of path.split(".")) {
    const m = /^([^[\]]*)((?:\[\d+\])*)$/.exec(part);
    if (!m) {
      steps.push(part);
      continue;
    }
    if (m[1] !== "") steps.push(m[1]);
    for (const index of m[2].matchAll(/\[(\d+)\]/g))
      steps.push(Number(index[1]));
  }
  return steps;
}

/**
 * A copy of `root` with `value` at `path`, creating missing levels (a list
 * where the next step is an index, an object otherwise). The containers on
 * the way are copied; everything else is shared with `root`.
 */
export function withValueAt<T extends object>(
  root: T,
  path: string,
  value: unknown,
): T {
  const steps = pathSteps(path);
  if (steps.length === 0) return root;
  const put = (node: unknown, at: number): unknown => {
    const step = steps[at];
    const copy: any = Array.isArray(node)
      ? [...node]
      : node !== null && typeof node === "object"
        ? { ...(node as object) }
        : typeof step === "number"
          ? []
          : {};
    copy[step] = at === steps.length - 1 ? value : put(copy[step], at + 1);
    return copy;
  };
  return put(root, 0) as T;
}

/** The value at `path`, or undefined where a level is missing. */
export function valueAt(root: unknown, path: string): unknown {
  let node: any = root;
  for (const step of pathSteps(path)) {
    if (node === null || typeof node !== "object") return undefined;
    node = node[step];
  }
  return node;
}

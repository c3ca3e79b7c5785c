/**
 * Version comparison for the update check. A version is any run of the
 * characters v ^ ~ < > =, a major number, then optionally ".minor"; only after
 * a minor ".patch"; only after a patch an optional ".fourth", "-pre.release"
 * and "+build" (ignored). Minor, patch and fourth may be a wildcard x, X or *.
 */
const VERSION =
  /^[v^~<>=]*?(\d+)(?:\.([x*]|\d+)(?:\.([x*]|\d+)(?:\.([x*]|\d+))?(?:-([\da-z-]+(?:\.[\da-z-]+)*))?(?:\+[\da-z-]+(?:\.[\da-z-]+)*)?)?)?$/i;

type Parsed = { parts: string[]; pre: string | undefined };

function parse(version: unknown): Parsed {
  if (typeof version !== "string")
    throw new TypeError(`version must be text, got ${typeof version}`);
  const match = VERSION.exec(version);
  if (!match)
    throw new Error(`not a valid version: ${JSON.stringify(version)}`);
  const [, major, minor, patch, fourth, pre] = match;
  return { parts: [major, minor ?? "0", patch ?? "0", fourth ?? "0"], pre };
}

const isWildcard = (part: string) =>
  part === "*" || part === "x" || part === "X";

function sign(a: number | string, b: number | string): -1 | 0 | 1 {
  if (a > b) return 1;
  if (a < b) return -1;
  return 0;
}

/** Two parts: wildcards match anything; numbers compare as numbers, else both as text. */
function compareParts(
  a: string,
  b: string,
  read: (s: string) => number,
): -1 | 0 | 1 {
  if (isWildcard(a) || isWildcard(b)) return 0;
  const na = read(a);
  const nb = read(b);
  return Number.isNaN(na) || Number.isNaN(nb) ? sign(a, b) : sign(na, nb);
}

const readWhole = (s: string) => (/^\d+$/.test(s) ? Number(s) : NaN);
/** A pre-release identifier that begins with digits reads as the number they form. */
const readLeading = (s: string) => (/^\d/.test(s) ? parseInt(s, 10) : NaN);

function compareLists(
  a: string[],
  b: string[],
  read: (s: string) => number,
): -1 | 0 | 1 {
  for (let i = 0; i < Math.max(a.length, b.length); i++) {
    const r = compareParts(a[i] ?? "0", b[i] ?? "0", read);
    if (r !== 0) return r;
  }
  return 0;
}

/**
 * Compares two version texts: 1 when the first is greater, -1 when it is
 * smaller, 0 when they are equal. Throws when either is not a version.
 */
export function compareVersions(first: unknown, second: unknown): -1 | 0 | 1 {
  const a = parse(first);
  const b = parse(second);
  const main = compareLists(a.parts, b.parts, readWhole);
  if (main !== 0) return main;
  if (a.pre && b.pre)
    return compareLists(a.pre.split("."), b.pre.split("."), readLeading);
  if (a.pre) return -1;
  if (b.pre) return 1;
  return 0;
}

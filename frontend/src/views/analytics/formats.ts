const BYTE_UNITS = ["B", "KB", "MB", "GB", "TB", "PB"] as const;

/**
 * A byte total with two decimals and a unit: the largest power of 1024 not
 * above the value picks the unit (0 gives "0.00 B", 1536 gives "1.50 KB").
 * A negative total (more written than saved) keeps its sign.
 */
export function formatByteTotal(bytes: number | null | undefined): string {
  const value = Number(bytes) || 0;
  const magnitude = Math.abs(value);
  let k = 0;
  while (k < BYTE_UNITS.length - 1 && magnitude >= 1024 ** (k + 1)) k++;
  const scaled = magnitude / 1024 ** k;
  return `${value < 0 ? "-" : ""}${scaled.toFixed(2)} ${BYTE_UNITS[k]}`;
}

const DURATION_STEPS: ReadonlyArray<{
  divisor: number;
  limit: number;
  unit: string;
}> = [
  { divisor: 1_000, limit: 60, unit: "S" },
  { divisor: 60_000, limit: 60, unit: "M" },
  { divisor: 3_600_000, limit: 24, unit: "H" },
];

const oneDecimal = (value: number) => Math.round(value * 10) / 10;

/**
 * A duration from milliseconds: below a second the milliseconds and "MS";
 * else the first of seconds, minutes and hours whose value, rounded to one
 * decimal, is below its limit (60, 60, 24), else days; one decimal, no space.
 */
export function formatDuration(
  milliseconds: number | null | undefined,
): string {
  const ms = Number(milliseconds) || 0;
  if (ms < 1000) return `${ms}MS`;
  for (const step of DURATION_STEPS) {
    const value = oneDecimal(ms / step.divisor);
    if (value < step.limit) return `${value.toFixed(1)}${step.unit}`;
  }
  return `${oneDecimal(ms / 86_400_000).toFixed(1)}D`;
}

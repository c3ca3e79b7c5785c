import type { LoggedRun } from "../../bridge";

/** Longest span of runs, in days, drawn day by day; longer spans by week. */
export const DAILY_SPAN_DAYS = 62;

const DAY_MS = 24 * 60 * 60 * 1000;

export type SavingsPoint = {
  /** Local midnight starting the day or week (Monday), as epoch ms. */
  start: number;
  /** Bytes saved in the period, by format (absent: no files of it). */
  [format: string]: number;
};

export type FormatSavings = { format: string; files: number; saved: number };

export type SavingsSeries = {
  unit: "day" | "week";
  /** Every period from the first run's to the last's, gaps included. */
  points: SavingsPoint[];
  /** The formats of the runs, most bytes saved first. */
  formats: FormatSavings[];
};

function startOfDay(ms: number): Date {
  const d = new Date(ms);
  d.setHours(0, 0, 0, 0);
  return d;
}

function periodStart(ms: number, unit: "day" | "week"): number {
  const d = startOfDay(ms);
  if (unit === "week") d.setDate(d.getDate() - ((d.getDay() + 6) % 7));
  return d.getTime();
}

function nextPeriod(start: number, unit: "day" | "week"): number {
  const d = new Date(start);
  d.setDate(d.getDate() + (unit === "week" ? 7 : 1));
  return d.getTime();
}

/**
 * Bytes saved (before minus after, negative when outputs grew) per local
 * day, or per week from Monday when the runs span more than
 * DAILY_SPAN_DAYS days, and per output format.
 */
export function savingsSeries(runs: readonly LoggedRun[]): SavingsSeries {
  if (runs.length === 0) return { unit: "day", points: [], formats: [] };
  const dates = runs.map((run) => run.date);
  const first = Math.min(...dates);
  const last = Math.max(...dates);
  const unit =
    (startOfDay(last).getTime() - startOfDay(first).getTime()) / DAY_MS >
    DAILY_SPAN_DAYS
      ? "week"
      : "day";

  const byStart = new Map<number, SavingsPoint>();
  const end = periodStart(last, unit);
  for (let s = periodStart(first, unit); s <= end; s = nextPeriod(s, unit))
    byStart.set(s, { start: s });

  const formats = new Map<string, FormatSavings>();
  for (const run of runs) {
    const point = byStart.get(periodStart(run.date, unit))!;
    for (const [format, f] of Object.entries(run.formats)) {
      const saved = f.before - f.after;
      point[format] = (point[format] ?? 0) + saved;
      const total = formats.get(format) ?? { format, files: 0, saved: 0 };
      total.files += f.files;
      total.saved += saved;
      formats.set(format, total);
    }
  }
  return {
    unit,
    points: [...byStart.values()],
    formats: [...formats.values()].sort(
      (a, b) => b.saved - a.saved || a.format.localeCompare(b.format),
    ),
  };
}

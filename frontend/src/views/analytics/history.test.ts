import { describe, expect, it } from "vitest";
import type { LoggedRun } from "../../bridge";
import { DAILY_SPAN_DAYS, savingsSeries } from "./history";

/** A run at local noon of the given day, its formats as [files, before, after]. */
function run(
  year: number,
  month: number,
  day: number,
  formats: Record<string, [number, number, number]>,
): LoggedRun {
  const entries = Object.entries(formats).map(
    ([name, [files, before, after]]) => [name, { files, before, after }],
  );
  const sum = (i: 0 | 1 | 2) =>
    Object.values(formats).reduce((n, f) => n + f[i], 0);
  return {
    date: new Date(year, month - 1, day, 12).getTime(),
    files: sum(0),
    before: sum(1),
    after: sum(2),
    formats: Object.fromEntries(entries),
  };
}

const day = (year: number, month: number, d: number) =>
  new Date(year, month - 1, d).getTime();

describe("savings series", () => {
  it("is empty without runs", () => {
    expect(savingsSeries([])).toEqual({ unit: "day", points: [], formats: [] });
  });

  it("adds the runs of a day by format and keeps the days between as gaps", () => {
    const series = savingsSeries([
      run(2027, 1, 4, { webp: [2, 1000, 400] }),
      run(2027, 1, 2, { webp: [1, 300, 100], avif: [1, 500, 50] }),
      run(2027, 1, 4, { webp: [1, 200, 100], png: [1, 100, 150] }),
    ]);
    expect(series.unit).toBe("day");
    expect(series.points).toEqual([
      { start: day(2027, 1, 2), webp: 200, avif: 450 },
      { start: day(2027, 1, 3) },
      { start: day(2027, 1, 4), webp: 700, png: -50 },
    ]);
    // Most saved first; a format whose outputs grew shows its loss.
    expect(series.formats).toEqual([
      { format: "webp", files: 4, saved: 900 },
      { format: "avif", files: 1, saved: 450 },
      { format: "png", files: 1, saved: -50 },
    ]);
  });

  it("goes by weeks from Monday once the runs span more than the daily limit", () => {
    const first = run(2027, 1, 6, { webp: [1, 100, 40] }); // a Wednesday
    const inside = new Date(2027, 0, 6 + DAILY_SPAN_DAYS, 12);
    const beyond = new Date(2027, 0, 7 + DAILY_SPAN_DAYS, 12);
    const at = (d: Date, formats: Record<string, [number, number, number]>) =>
      run(d.getFullYear(), d.getMonth() + 1, d.getDate(), formats);

    expect(savingsSeries([first, at(inside, { webp: [1, 10, 5] })]).unit).toBe(
      "day",
    );

    const series = savingsSeries([
      first,
      run(2027, 1, 10, { webp: [1, 50, 20] }), // the Sunday of that week
      run(2027, 1, 11, { jpg: [1, 80, 60] }), // the next Monday
      at(beyond, { webp: [1, 10, 5] }),
    ]);
    expect(series.unit).toBe("week");
    expect(series.points[0]).toEqual({ start: day(2027, 1, 4), webp: 90 });
    expect(series.points[1]).toEqual({ start: day(2027, 1, 11), jpg: 20 });
    expect(series.points.length).toBe(10);
    for (const point of series.points)
      expect(new Date(point.start).getDay()).toBe(1);
  });
});

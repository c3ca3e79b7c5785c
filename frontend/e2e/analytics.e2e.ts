/**
 * The statistics view keeps up with the conversion runs: it shows the totals
 * of stats.json, and after a run on the main page the new ones, read from
 * its cards as a person reads them.
 */
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import type { Page } from "@playwright/test";
import {
  formatByteTotal,
  formatDuration,
} from "../src/views/analytics/formats";
import { expect, test } from "./fixtures";
import { dropPaths, ready } from "./pages";

test.describe.configure({ timeout: 120_000 });

const images = path.join(
  path.dirname(fileURLToPath(import.meta.url)),
  "images",
);
/** Conversions and event delivery on a busy machine. */
const RUN_TIMEOUT = 90_000;

const analytics = (page: Page) =>
  page.locator('section[data-page="analytics"]');
/** The caption of the card with this label: the label and its value. */
const card = (page: Page, label: string) =>
  analytics(page).locator("figcaption").filter({ hasText: label });

async function showAnalytics(page: Page) {
  await page.getByRole("link", { name: "Analytics", exact: true }).click();
  await expect(analytics(page)).toBeVisible();
}

test.use({
  serveOptions: {
    stats: { byteCount: 1024, imageCount: 3, timeCount: 500 },
  },
});

test("after a run the analytics view shows the new totals", async ({
  app,
  serve,
}) => {
  // A damaged run log is no history, and the totals are as stats.json has them.
  fs.writeFileSync(path.join(serve.configDir, "runs.json"), '{"runs":[{"da');
  await ready(app);
  await showAnalytics(app);
  await expect(
    analytics(app).getByText("No runs logged yet", { exact: false }),
  ).toBeVisible();
  await expect(card(app, "Saved")).toContainText("1.00 KB");
  await expect(card(app, "Optimization Count")).toContainText("3");
  await expect(card(app, "Time-consuming")).toContainText("500MS");

  const folder = path.join(serve.home, "in");
  fs.mkdirSync(folder);
  const sources = ["a.png", "c.JPG"].map((name) => {
    fs.copyFileSync(path.join(images, name), path.join(folder, name));
    return path.join(folder, name);
  });
  await app.getByRole("link", { name: "Conversion", exact: true }).click();
  await dropPaths(app, sources);
  await app.getByRole("button", { name: "Optimization" }).click();
  await expect(
    app.getByText(
      "Congratulations, the image has been processed successfully.",
    ),
  ).toBeVisible({ timeout: RUN_TIMEOUT });

  await showAnalytics(app);
  await expect(card(app, "Optimization Count")).toContainText("5");
  // The other totals are what the run added to the file.
  const totals = JSON.parse(
    fs.readFileSync(path.join(serve.configDir, "stats.json"), "utf8"),
  );
  expect(totals.imageCount).toBe(5);
  expect(totals.byteCount).toBeGreaterThan(1024);
  await expect(card(app, "Saved")).toContainText(
    formatByteTotal(totals.byteCount),
  );
  await expect(card(app, "Time-consuming")).toContainText(
    formatDuration(totals.timeCount),
  );
  // The run is the log's one entry, drawn with the bytes the totals got.
  const formats = formatRows(app);
  await expect(formats).not.toHaveCount(0);
  const log = JSON.parse(
    fs.readFileSync(path.join(serve.configDir, "runs.json"), "utf8"),
  );
  expect(log.runs).toHaveLength(1);
  expect(log.runs[0].files).toBe(2);
  expect(log.runs[0].before - log.runs[0].after).toBe(totals.byteCount - 1024);
  const names = Object.keys(log.runs[0].formats).map((f) => f.toUpperCase());
  await expect(formats).toHaveCount(names.length);
  expect(
    (await formats.locator("td:first-child").allTextContents()).sort(),
  ).toEqual(names.sort());
  await expect(chart(app, "Savings per day")).toBeVisible();
});

const chart = (page: Page, name: string) =>
  analytics(page).getByRole("figure", { name });
/** The rows of the table of savings by format, below its heading row. */
const formatRows = (page: Page, name = "Savings by format") =>
  analytics(page).getByRole("table", { name }).locator("tbody tr");

const DAY = 24 * 60 * 60 * 1000;
/** Three runs on three days, WebP on each and AVIF on the last. */
function testLog(now: number) {
  const entry = (date: number, formats: Record<string, number[]>) => ({
    date,
    formats: Object.fromEntries(
      Object.entries(formats).map(([name, [files, before, after]]) => [
        name,
        { files, before, after },
      ]),
    ),
  });
  return {
    runs: [
      entry(now - 2 * DAY, { webp: [3, 300_000, 120_000] }),
      entry(now - DAY, { webp: [2, 500_000, 200_000] }),
      entry(now, { webp: [1, 100_000, 60_000], avif: [4, 800_000, 200_000] }),
    ],
  };
}

const HISTORY_TEXTS = {
  en: {
    title: "Savings per day",
    byFormat: "Savings by format",
    saved: "Saved",
  },
  de: {
    title: "Ersparnis pro Tag",
    byFormat: "Ersparnis nach Format",
    saved: "Gespart",
  },
} as const;

test("the chart shows the runs of the log by day and format, in both themes and languages", async ({
  app,
  serve,
}) => {
  const now = Date.now();
  fs.writeFileSync(
    path.join(serve.configDir, "runs.json"),
    JSON.stringify(testLog(now)),
  );
  const screens = path.resolve(
    path.dirname(fileURLToPath(import.meta.url)),
    "../test-results/screens",
  );
  for (const [theme, language] of [
    ["light", "en"],
    ["dark", "en"],
    ["light", "de"],
    ["dark", "de"],
  ] as const) {
    const text = HISTORY_TEXTS[language];
    await app.evaluate(
      ([t, l]) => {
        localStorage.setItem("theme", t);
        localStorage.setItem("brevalo-language", JSON.stringify(l));
      },
      [theme, language],
    );
    await app.setViewportSize({ width: 960, height: 640 });
    await app.reload();
    await ready(app);
    await app.getByTestId("nav-analytics").click();
    await expect(analytics(app)).toBeVisible();

    // The totals stay, from stats.json alone.
    await expect(
      analytics(app).locator("figcaption").filter({ hasText: text.saved }),
    ).toContainText("1.00 KB");
    const figure = chart(app, text.title);
    await expect(figure).toBeVisible();
    // One bar for each day's formats: WebP on three days, AVIF on one.
    await expect(figure.locator(".recharts-bar-rectangle path")).toHaveCount(4);
    const day = new Intl.DateTimeFormat(language, {
      month: "short",
      day: "numeric",
    });
    for (const offset of [2, 1, 0])
      await expect(
        figure.getByText(day.format(new Date(now - offset * DAY)), {
          exact: true,
        }),
      ).toBeVisible();
    await expect(figure.getByText("WEBP", { exact: true })).toBeVisible();
    await expect(figure.getByText("AVIF", { exact: true })).toBeVisible();

    // Each format's files and bytes saved, most saved first.
    const rows = formatRows(app, text.byFormat);
    await expect(rows).toHaveCount(2);
    await expect(rows.nth(0).locator("td")).toHaveText([
      "AVIF",
      "4",
      formatByteTotal(600_000),
    ]);
    await expect(rows.nth(1).locator("td")).toHaveText([
      "WEBP",
      "6",
      formatByteTotal(520_000),
    ]);

    await app.mouse.move(900, 600);
    await app.screenshot({
      path: path.join(screens, `history-${theme}-${language}-960.png`),
    });
    await app.setViewportSize({ width: 830, height: 556 });
    await figure.scrollIntoViewIfNeeded();
    await app.screenshot({
      path: path.join(screens, `history-${theme}-${language}-830.png`),
    });
  }
});

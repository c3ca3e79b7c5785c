/**
 * The statistics view keeps up with the conversion runs: it shows the totals
 * of stats.json, and after a run on the main page the new ones, read from
 * its cards as a person reads them.
 */
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import type { Page } from "@playwright/test";
import { formatByteTotal, formatDuration } from "../src/views/analytics/formats";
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
  await ready(app);
  await showAnalytics(app);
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
});

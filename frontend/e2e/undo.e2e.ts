/**
 * Overwrite mode: replaced sources go to the test's own Trash with their
 * .trashinfo, and "Undo last run" puts them back byte for byte, also after
 * the server was restarted.
 */
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import type { Page } from "@playwright/test";
import { expect, test, type Serve } from "./fixtures";
import { bridgeCall, dropPaths as drop, ready } from "./pages";

test.describe.configure({ timeout: 180_000 });

const images = path.join(
  path.dirname(fileURLToPath(import.meta.url)),
  "images",
);
const RUN_TIMEOUT = 90_000;

/** Sets overwrite mode and the originals choice in the settings dialog. */
async function chooseOverwrite(page: Page, choice: string) {
  await page.getByRole("button", { name: "Preferences", exact: true }).click();
  const dialog = page.getByRole("dialog");
  await dialog.getByRole("tab", { name: "Save To" }).click();
  await dialog.getByLabel("Overwrite to original folder").check();
  await dialog.getByRole("radio", { name: choice }).check();
  await page.keyboard.press("Escape");
  await expect(dialog).toBeHidden();
}

test("overwrite mode sends sources to the Trash and Undo last run puts them back after a restart", async ({
  page,
  serve,
}) => {
  const folder = path.join(serve.home, "in");
  fs.mkdirSync(folder, { recursive: true });
  const files = ["a.png", "b.png"].map((name) => {
    const target = path.join(folder, name);
    fs.copyFileSync(path.join(images, "a.png"), target);
    return target;
  });
  const original = fs.readFileSync(files[0]);

  await page.goto(serve.url);
  await ready(page);
  await chooseOverwrite(page, "Move to the Trash");
  await expect
    .poll(async () => {
      const conf = await bridgeCall(serve, "config.Config.GetAppConfig");
      return [conf.overwritetarget, conf.originals];
    })
    .toEqual([true, "trash"]);

  await drop(page, files);
  await expect(page.locator("tbody tr[data-row-id]")).toHaveCount(2);
  await page.getByRole("button", { name: "Optimization" }).click();
  const undoRegion = page.getByRole("region", { name: "Undo last run" });
  await expect(undoRegion).toContainText(
    "Originals replaced by the last run: 2.",
    { timeout: RUN_TIMEOUT },
  );

  const trash = path.join(serve.dataDir, "Trash");
  for (const file of files) {
    const name = path.basename(file);
    expect(fs.readFileSync(path.join(trash, "files", name))).toEqual(original);
    const info = fs.readFileSync(
      path.join(trash, "info", `${name}.trashinfo`),
      "utf8",
    );
    expect(info).toMatch(
      new RegExp(`^\\[Trash Info\\]\\nPath=${file}\\nDeletionDate=\\d{4}-`),
    );
    expect(fs.readFileSync(file).length).toBeLessThan(original.length);
  }

  // A restart: the journal in the configuration folder still knows the run.
  const again = await serve.restart();
  await page.goto(again.url);
  await ready(page);
  await page
    .getByRole("region", { name: "Undo last run" })
    .getByRole("button", { name: "Undo last run" })
    .click();
  await expect(
    page.locator(".brevalo-notification").filter({
      hasText: "Originals put back: 2.",
    }),
  ).toBeVisible();
  await expect(
    page.getByRole("region", { name: "Undo last run" }),
  ).toBeHidden();
  for (const file of files) {
    expect(fs.readFileSync(file)).toEqual(original);
    expect(fs.existsSync(path.join(trash, "files", path.basename(file)))).toBe(
      false,
    );
  }
});

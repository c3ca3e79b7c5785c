/**
 * The browser route: files chosen in the browser's own chooser or dropped
 * as File objects are uploaded, converted like any other, and come back as
 * downloads, one by one or as a zip.
 */
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import type { Page } from "@playwright/test";
import { expect, test, type Serve } from "./fixtures";
import { bridgeCall, ready } from "./pages";

test.describe.configure({ timeout: 180_000 });

const images = path.join(
  path.dirname(fileURLToPath(import.meta.url)),
  "images",
);
const RUN_TIMEOUT = 90_000;

/** The page over a server whose outputs go to the home's "out" folder. */
async function open(page: Page, serve: Serve) {
  const current = await bridgeCall(serve, "config.Config.GetAppConfig");
  const outDir = path.join(serve.home, "out");
  fs.mkdirSync(outDir, { recursive: true });
  await bridgeCall(
    serve,
    "config.Config.SetConfig",
    JSON.stringify({ ...current, outDir, target: "webp" }),
  );
  await page.goto(serve.url);
  await ready(page);
  return outDir;
}

const rows = (page: Page) => page.locator("tbody tr[data-row-id]");

/** Drops files on the home view as a browser hands them over: File objects. */
async function dropFiles(page: Page, files: { name: string; file: string }[]) {
  const payload = files.map(({ name, file }) => ({
    name,
    bytes: fs.readFileSync(file).toString("base64"),
  }));
  const data = await page.evaluateHandle((list) => {
    const transfer = new DataTransfer();
    for (const { name, bytes } of list) {
      const raw = Uint8Array.from(atob(bytes), (c) => c.charCodeAt(0));
      transfer.items.add(new File([raw], name));
    }
    return transfer;
  }, payload);
  const view = page.getByTestId("home-view");
  await view.dispatchEvent("dragover", { dataTransfer: data });
  await view.dispatchEvent("drop", { dataTransfer: data });
}

test("dropped File objects are uploaded, converted and downloaded one by one and as a zip", async ({
  page,
  serve,
}) => {
  const outDir = await open(page, serve);
  await dropFiles(page, [
    { name: "a.png", file: path.join(images, "a.png") },
    { name: "low.jpg", file: path.join(images, "low.jpg") },
    { name: "c.JPG", file: path.join(images, "c.JPG") },
    { name: "notes.txt", file: path.join(images, "b.txt") },
  ]);
  // The text file is no image: it is not even uploaded.
  await expect(rows(page)).toHaveCount(3);
  await page.getByRole("button", { name: "Optimization" }).click();
  for (const name of ["a", "low", "c"]) {
    await expect(rows(page).filter({ hasText: name }).first()).toContainText(
      "Done",
      { timeout: RUN_TIMEOUT },
    );
  }
  const written = ["a.webp", "c.webp", "low.webp"];
  expect(fs.readdirSync(outDir).sort()).toEqual(written);

  // One row's link downloads its output.
  const aRow = rows(page).filter({
    has: page.locator("td").nth(0).getByText("a", { exact: true }),
  });
  const [one] = await Promise.all([
    page.waitForEvent("download"),
    aRow.getByRole("link", { name: "Download" }).click(),
  ]);
  expect(one.suggestedFilename()).toBe("a.webp");
  expect(fs.readFileSync((await one.path())!)).toEqual(
    fs.readFileSync(path.join(outDir, "a.webp")),
  );

  const [zip] = await Promise.all([
    page.waitForEvent("download"),
    page.getByRole("button", { name: "Download all" }).click(),
  ]);
  expect(zip.suggestedFilename()).toBe("brevalo.zip");
  const zipFile = (await zip.path())!;
  const listed = execFileSync("zipinfo", ["-1", zipFile], { encoding: "utf8" })
    .trim()
    .split("\n")
    .sort();
  expect(listed).toEqual(written);
  for (const name of written) {
    expect(execFileSync("unzip", ["-p", zipFile, name])).toEqual(
      fs.readFileSync(path.join(outDir, name)),
    );
  }
});

test("the select click opens the browser's own chooser; its files are uploaded and listed", async ({
  page,
  serve,
}) => {
  await open(page, serve);
  const [chooser] = await Promise.all([
    page.waitForEvent("filechooser"),
    page.getByTestId("home-view").click({ position: { x: 300, y: 300 } }),
  ]);
  expect(chooser.isMultiple()).toBe(true);
  await chooser.setFiles([
    path.join(images, "a.png"),
    path.join(images, "low.jpg"),
  ]);
  await expect(rows(page)).toHaveCount(2);
  const names = (
    await rows(page).locator("td:first-child").allInnerTexts()
  ).map((t) => t.trim());
  expect(names.sort()).toEqual(["a", "low"]);
  expect(serve.stderr()).not.toContain("failed to open file dialog");
});

test("an image pasted into the page is uploaded and listed as a pasted file", async ({
  page,
  serve,
}) => {
  await open(page, serve);
  await expect(
    page.getByRole("button", { name: "Paste an image" }),
  ).toBeVisible();
  const bytes = fs.readFileSync(path.join(images, "a.png")).toString("base64");
  // A paste as the browser hands it over: the image as a File.
  await page.evaluate((data) => {
    const raw = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
    const transfer = new DataTransfer();
    transfer.items.add(new File([raw], "image.png", { type: "image/png" }));
    window.dispatchEvent(
      new ClipboardEvent("paste", { clipboardData: transfer, bubbles: true }),
    );
  }, bytes);
  await expect(rows(page)).toHaveCount(1);
  await expect(rows(page).locator("td").first()).toContainText(/^pasted-\d+$/);
  await page.getByRole("button", { name: "Optimization" }).click();
  await expect(rows(page)).toContainText("Done", { timeout: RUN_TIMEOUT });
});

test.describe("with small upload limits", () => {
  test.use({ serveOptions: { args: ["--max-upload", "100000"] } });

  test("a file over the limit is refused and said so; the others are taken", async ({
    page,
    serve,
  }) => {
    await open(page, serve);
    await page
      .getByTestId("file-chooser")
      .setInputFiles([
        path.join(images, "a.png"),
        path.join(images, "low.jpg"),
      ]);
    await expect(
      page.locator(".brevalo-notification").filter({
        hasText:
          "Could not upload a.png: a.png is larger than the limit of 100000 bytes per file",
      }),
    ).toBeVisible();
    await expect(rows(page)).toHaveCount(1);
    await expect(rows(page)).toContainText("low");
  });
});

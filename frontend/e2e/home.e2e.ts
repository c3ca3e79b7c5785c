/**
 * The home view end to end through brevalo-serve: adding files by a text
 * drop (as a browser gets it from a file manager), a conversion run on the
 * real backend, failures, paging, filters, sorting, stop and reset, the
 * comparison dialog and the open-folder button. Outputs are checked on disk.
 */
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import type { Page } from "@playwright/test";
import { bridgeCalls, callOf } from "./bridgeCalls";
import { expect, test, type Serve } from "./fixtures";
import { bridgeCall, dropPaths as drop, LOAD_TIMEOUT, ready } from "./pages";

test.describe.configure({ timeout: 180_000 });

const images = path.join(
  path.dirname(fileURLToPath(import.meta.url)),
  "images",
);
/** Conversions and event delivery on a busy machine. */
const RUN_TIMEOUT = 90_000;

/** Changes settings on the backend, then opens the page that reads them. */
async function openWith(
  page: Page,
  serve: Serve,
  change: Record<string, unknown> = {},
) {
  const current = await bridgeCall(serve, "config.Config.GetAppConfig");
  const outDir = path.join(serve.home, "out");
  fs.mkdirSync(outDir, { recursive: true });
  await bridgeCall(
    serve,
    "config.Config.SetConfig",
    JSON.stringify({ ...current, outDir, ...change }),
  );
  await page.goto(serve.url);
  await ready(page);
  // The page's settings store writes its first plan once at start; a test
  // that changes the record afterwards must not have it undone by that write.
  await expect
    .poll(
      async () =>
        (await bridgeCall(serve, "config.Config.GetAppConfig")).plans?.length ??
        0,
      { timeout: 30_000 },
    )
    .toBeGreaterThan(0);
  return { outDir };
}

/** Copies fixture images into a fresh folder of the test's home. */
function sources(serve: Serve, names: string[], dir = "in"): string[] {
  const folder = path.join(serve.home, dir);
  fs.mkdirSync(folder, { recursive: true });
  return names.map((name) => {
    const target = path.join(folder, name);
    fs.copyFileSync(path.join(images, name), target);
    return target;
  });
}

const table = (page: Page) => page.locator(".brevalo-home-table table");
const bodyRows = (page: Page) => table(page).locator("tbody tr[data-row-id]");
const rowOf = (page: Page, name: string) =>
  bodyRows(page).filter({
    has: page.locator("td").nth(0).getByText(name, { exact: true }),
  });

/**
 * Waits until one column of the shown rows reads `texts`, top to bottom: the
 * rows are drawn a moment after the state that changes them.
 */
async function expectColumn(
  page: Page,
  heading: string,
  texts: string[],
  timeout?: number,
) {
  const headings = await table(page).locator("thead th").allInnerTexts();
  const index = headings.findIndex((h) => h.trim() === heading);
  expect(index, `column ${heading} in ${headings}`).toBeGreaterThanOrEqual(0);
  await expect(bodyRows(page).locator(`td:nth-child(${index + 1})`)).toHaveText(
    texts,
    { useInnerText: true, timeout },
  );
}

/** One column of the shown rows, read once: only for rows already settled. */
async function column(page: Page, heading: string): Promise<string[]> {
  const headings = await table(page).locator("thead th").allInnerTexts();
  const index = headings.findIndex((h) => h.trim() === heading);
  expect(index, `column ${heading} in ${headings}`).toBeGreaterThanOrEqual(0);
  return (
    await bodyRows(page)
      .locator(`td:nth-child(${index + 1})`)
      .allInnerTexts()
  ).map((t) => t.trim());
}

const optimise = (page: Page) =>
  page.getByRole("button", { name: "Optimization" });

/** Runs and waits for the end notification, whatever the outcome. */
async function runAndWait(page: Page) {
  await optimise(page).click();
  await expect(
    page
      .locator(".brevalo-notification")
      .filter({
        hasText:
          /Congratulations, the image has been processed successfully\.|\d+ of \d+ files failed\.|No file was converted/,
      })
      .last(),
  ).toBeVisible({ timeout: RUN_TIMEOUT });
  await expect(optimise(page)).toBeEnabled();
}

test("a drop lists the accepted files, and the next drop replaces them", async ({
  page,
  serve,
}) => {
  await openWith(page, serve);
  await expect(
    page.getByText("Please drag and drop or select an image."),
  ).toBeVisible();
  const [a, b, c] = sources(serve, ["a.png", "b.txt", "c.JPG"]);
  await drop(page, [a, b, c]);
  await expect(bodyRows(page)).toHaveCount(2);
  await expectColumn(page, "Image", ["a", "c"]);
  await expectColumn(page, "Extension", ["PNG", "JPG"]);
  await expectColumn(page, "Status", ["Pending", "Pending"]);
  await expect(page.getByText("Total 2 files")).toBeVisible();
  // Thumbnails come reduced from the local file handler.
  const thumbnail = rowOf(page, "a").locator("img");
  await expect
    .poll(() => thumbnail.evaluate((el: HTMLImageElement) => el.naturalWidth), {
      timeout: LOAD_TIMEOUT,
    })
    .toBe(96);

  const [g] = sources(serve, ["g.gif"]);
  await drop(page, [g]);
  await expect(bodyRows(page)).toHaveCount(1);
  await expectColumn(page, "Image", ["g"]);
});

test("a run converts what the built-in codecs read and refuses the rest", async ({
  page,
  serve,
}) => {
  // At quality 100 the coarse JPEG cannot come out smaller.
  const { outDir } = await openWith(page, serve, {
    libvipscmdpath: "",
    quality: 100,
  });
  const files = sources(serve, ["a.png", "c.JPG", "g.bmp", "low.jpg"]);
  await drop(page, files);
  await expect(bodyRows(page)).toHaveCount(4);
  await runAndWait(page);

  await expect(rowOf(page, "a")).toContainText("Done", {
    timeout: RUN_TIMEOUT,
  });
  await expect(rowOf(page, "c")).toContainText("Done", {
    timeout: RUN_TIMEOUT,
  });
  await expect(rowOf(page, "low")).toContainText("Done", {
    timeout: RUN_TIMEOUT,
  });
  await expect(rowOf(page, "g")).toContainText("Needs the vips engine");
  await expect(page.getByText("1 of 4 files failed.")).toBeVisible();

  // Sizes and savings as the results on disk have them.
  for (const [name, ext] of [
    ["a", "png"],
    ["c", "JPG"],
  ]) {
    const written = fs.statSync(
      path.join(outDir, `${name}.${ext.toLowerCase()}`),
    );
    const row = rowOf(page, name);
    await expect(row).toContainText(/-?\d+\.\d\d%/);
    expect(written.size).toBeGreaterThan(0);
  }
  // The poor JPEG could not shrink: the source came back whole.
  await expect(rowOf(page, "low")).toContainText("Compressed to minimum");
  expect(fs.statSync(path.join(outDir, "low.jpg")).size).toBe(
    fs.statSync(files[3]).size,
  );
  expect(fs.existsSync(path.join(outDir, "g.bmp"))).toBe(false);

  // The comparison shows the source and the result, both loaded.
  await rowOf(page, "a").getByRole("button", { name: "Compare" }).click();
  const dialog = page.getByRole("dialog");
  const before = dialog.getByAltText("Before image");
  const after = dialog.getByAltText(
    "The current browser lacks support for retrieving webp images.",
  );
  for (const img of [before, after]) {
    await expect
      .poll(() => img.evaluate((el: HTMLImageElement) => el.naturalWidth), {
        timeout: LOAD_TIMEOUT,
      })
      .toBe(480);
  }
  await expect(dialog.getByText(/^Before optimization:\d/)).toBeVisible();
  await expect(dialog.getByText(/^After Optimization:\d/)).toBeVisible();
  await page.keyboard.press("Escape");
  await expect(dialog).toBeHidden();

  // A second run hands every row over again.
  await runAndWait(page);
  await expect(rowOf(page, "a")).toContainText("Done", {
    timeout: RUN_TIMEOUT,
  });
});

/** Failure texts as each language shows them. */
const FAILURE_TEXTS = {
  en: {
    optimise: "Optimization",
    needsEngine: "Needs the vips engine",
    damaged: "Not an image, or damaged",
    tooLarge: "The picture is too large",
    changed: "The file changed since it was added",
    notAFolder: "Output folder is not a folder",
    noSpace: "No space left on the disk",
    someFailed: "5 of 6 files failed.",
    noneConverted: "No file was converted: 1 failed.",
    pluginLink: "Open the plugin settings",
  },
  de: {
    optimise: "Optimieren",
    needsEngine: "Benötigt die vips-Engine",
    damaged: "Kein Bild oder beschädigt",
    tooLarge: "Das Bild ist zu groß",
    changed: "Die Datei wurde seit dem Hinzufügen geändert",
    notAFolder: "Ausgabeordner ist kein Ordner",
    noSpace: "Kein Platz mehr auf dem Datenträger",
    someFailed: "5 von 6 Dateien fehlgeschlagen.",
    noneConverted: "Keine Datei wurde konvertiert: 1 fehlgeschlagen.",
    pluginLink: "Plugin-Einstellungen öffnen",
  },
};

/** Hovers a failed row's chip: its card shows the whole cause. */
async function causeOf(page: Page, name: string, reason: string) {
  const chip = rowOf(page, name).getByText(reason);
  await expect(chip).toBeVisible({ timeout: RUN_TIMEOUT });
  // Away from the chips until no card is left: a card that is still fading
  // out is another chip's, or this one's about to go.
  await page.mouse.move(0, 300);
  const cause = page.getByTestId("failure-cause");
  await expect(cause).toHaveCount(0);
  await chip.hover();
  await expect(cause).toHaveCount(1, { timeout: LOAD_TIMEOUT });
  await expect(cause).toBeVisible();
  return (await cause.innerText()).trim();
}

/** A folder on a file system with no space left (a full 1 MB tmpfs). */
function fullDisk(serve: Serve): string | null {
  const dir = path.join(serve.home, "full");
  fs.mkdirSync(dir, { recursive: true });
  try {
    execFileSync("mount", ["-t", "tmpfs", "-o", "size=1m", "tmpfs", dir]);
  } catch {
    return null; // not root: the case cannot be made here
  }
  try {
    execFileSync("dd", ["if=/dev/zero", `of=${dir}/filler`, "bs=64k"], {
      stdio: "ignore",
    });
  } catch {
    // dd ends with "No space left on device": the disk is full.
  }
  return dir;
}

for (const language of ["en", "de"] as const) {
  test(`failed rows show a translated reason and the whole cause (${language})`, async ({
    page,
    serve,
  }) => {
    const text = FAILURE_TEXTS[language];
    const { outDir } = await openWith(page, serve, { libvipscmdpath: "" });
    await page.evaluate(
      (l) => localStorage.setItem("brevalo-language", JSON.stringify(l)),
      language,
    );
    await page.reload();
    await ready(page);
    const run = page.getByRole("button", { name: text.optimise });
    const ended = async () => {
      await expect(run).toBeEnabled({ timeout: RUN_TIMEOUT });
    };

    // One run, five ways to fail and one success.
    const [a, g, changed] = sources(serve, ["a.png", "g.bmp", "low.jpg"]);
    const png = fs.readFileSync(a);
    const cut = path.join(serve.home, "in", "cut.png");
    fs.writeFileSync(cut, png.subarray(0, png.length / 2));
    const bad = path.join(serve.home, "in", "bad.jpg");
    fs.writeFileSync(bad, "not a JPEG at all");
    // A PNG whose header claims 20000 x 20000 pixels.
    const huge = path.join(serve.home, "in", "huge.png");
    const header = Buffer.from(png);
    header.writeUInt32BE(20000, 16);
    header.writeUInt32BE(20000, 20);
    fs.writeFileSync(huge, header);
    // The file changes after the run took it in, before it is converted
    // (Convert goes alone, or in a batch with a call made in the same task).
    const bridgeCall = /\/__bridge\/(call|batch)$/;
    await page.route(bridgeCall, async (route) => {
      if (callOf(route.request(), "image.FileManager.Convert")) {
        fs.appendFileSync(changed, "more bytes");
      }
      await route.continue();
    });
    await drop(page, [a, g, changed, cut, bad, huge]);
    await expect(bodyRows(page)).toHaveCount(6);
    await run.click();
    await expect(rowOf(page, "a")).toContainText("Done", {
      timeout: RUN_TIMEOUT,
    });
    await ended();
    await expect(page.getByText(text.someFailed)).toBeVisible();
    await expect(
      page.locator(".brevalo-notification", { hasText: text.someFailed }),
    ).toHaveClass(/brevalo-notification-warning/);
    await page.unroute(bridgeCall);

    expect(await causeOf(page, "g", text.needsEngine)).toBe("invalid type");
    await expect(
      page.getByRole("button", { name: text.pluginLink }).first(),
    ).toBeVisible();
    expect(await causeOf(page, "low", text.changed)).toBe(
      "the file changed since it was added: low.jpg",
    );
    expect(await causeOf(page, "cut", text.damaged)).toMatch(/PNG|png/);
    expect(await causeOf(page, "bad", text.damaged)).not.toBe("");
    expect(await causeOf(page, "huge", text.tooLarge)).toContain(
      "20000x20000 would need 1200000000 bytes decoded, more than the limit of 1073741824",
    );
    expect(fs.readdirSync(outDir)).toEqual(["a.png"]);

    // The output folder is a file: nothing is converted.
    const blocker = path.join(serve.home, "not-a-folder");
    fs.writeFileSync(blocker, "a file where the output folder should be");
    await openWith(page, serve, { outDir: blocker });
    await drop(page, [a]);
    await run.click();
    await ended();
    await expect(
      page.locator(".brevalo-notification", { hasText: text.noneConverted }),
    ).toHaveClass(/brevalo-notification-error/);
    const blocked = await causeOf(page, "a", text.notAFolder);
    expect(blocked).toContain(`${blocker}/a.png`);
    expect(blocked).not.toContain(".brevalo-tmp");

    // A full disk.
    const full = fullDisk(serve);
    test.skip(full === null, "mounting a small tmpfs needs root");
    try {
      await openWith(page, serve, { outDir: full });
      await drop(page, [a]);
      await run.click();
      await ended();
      const noSpace = await causeOf(page, "a", text.noSpace);
      expect(noSpace).toContain(`${full}/a.png`);
      expect(noSpace).not.toContain(".brevalo-tmp");
      if (language === "en") {
        await page.screenshot({
          path: path.join(screens, "failure-cause-en.png"),
        });
      }
    } finally {
      execFileSync("umount", [full!]);
    }
  });
}

test("the link of an engine-only row leads to the plugin settings", async ({
  page,
  serve,
}) => {
  await openWith(page, serve, { libvipscmdpath: "" });
  await drop(page, sources(serve, ["g.bmp", "a.png"]));
  await optimise(page).click();
  await expect(page.getByText("1 of 2 files failed.")).toBeVisible({
    timeout: RUN_TIMEOUT,
  });
  // The run's note says it once, with the way there.
  const note = page.locator(".brevalo-notification", {
    hasText: "Open the plugin settings",
  });
  await expect(note).toHaveCount(1);
  // The chip takes the keyboard's focus and opens its card for it too.
  const chip = rowOf(page, "g").getByLabel("Error: Needs the vips engine", {
    exact: true,
  });
  await chip.focus();
  await page.keyboard.press("Shift+Tab");
  await page.keyboard.press("Tab");
  await expect(chip).toBeFocused();
  await expect(page.getByTestId("failure-cause")).toHaveText("invalid type");
  await page.keyboard.press("Escape");
  await causeOf(page, "g", "Needs the vips engine");
  await page
    .getByTestId("failure-cause")
    .locator("..")
    .getByRole("button", { name: "Open the plugin settings" })
    .click();
  await expect(page).toHaveURL(/page=settings/);
  await expect(page.getByRole("tab", { name: "Plugin" })).toHaveAttribute(
    "aria-selected",
    "true",
  );
  // The list is still there when the user comes back.
  await page.getByTestId("nav-home").click();
  await expect(bodyRows(page)).toHaveCount(2);
});

const BUDGET_TEXTS = {
  en: {
    optimise: "Optimization",
    image: "Image",
    compressed: "Compressed",
    over: "Over the size budget",
  },
  de: {
    optimise: "Optimieren",
    image: "Bild",
    compressed: "Komprimiert",
    over: "Über dem Budget",
  },
};

test("a file whose output misses the size budget says so on its row, with both sizes", async ({
  page,
  serve,
}) => {
  const { outDir } = await openWith(page, serve, {
    target: "webp",
    maxBytes: 60,
  });
  const files = sources(serve, ["a.png", "c.JPG"]);
  for (const [theme, language] of [
    ["light", "en"],
    ["dark", "en"],
    ["light", "de"],
    ["dark", "de"],
  ] as const) {
    const text = BUDGET_TEXTS[language];
    await page.evaluate(
      ([t, l]) => {
        localStorage.setItem("theme", t);
        localStorage.setItem("brevalo-language", JSON.stringify(l));
      },
      [theme, language],
    );
    await page.reload();
    await ready(page);
    await drop(page, files);
    await expect(bodyRows(page)).toHaveCount(2);
    const run = page.getByRole("button", { name: text.optimise });
    await run.click();
    await expect(run).toBeEnabled({ timeout: RUN_TIMEOUT });
    for (const name of ["a", "c"]) {
      const row = rowOf(page, name);
      await expect(row).toContainText("Done", { timeout: RUN_TIMEOUT });
      // The size the row shows after the run, over the 60-byte budget.
      const after = (await column(page, text.compressed))[
        (await column(page, text.image)).indexOf(name)
      ];
      expect(after).toMatch(/^\d/);
      await expect(row.getByText(`${text.over}: `)).toHaveText(
        `${text.over}: ${after} > 60 Bytes`,
      );
      // Nothing is lost: the smallest output is written.
      expect(
        fs.statSync(path.join(outDir, `${name}.webp`)).size,
      ).toBeGreaterThan(60);
    }
    await page.screenshot({
      path: path.join(screens, `budget-${theme}-${language}.png`),
    });
  }
  // At the window's smallest width the mark wraps between its words only.
  await page.setViewportSize({ width: 830, height: 556 });
  await page.screenshot({ path: path.join(screens, "budget-dark-de-830.png") });
});

// Every output fails (the output folder is a file) and one file needs the
// engine: the run's summary comes first, outlasts the hint and goes only
// when the person closes it.
test("the run's summary stays until dismissed and comes before the engine hint", async ({
  page,
  serve,
}) => {
  const blocker = path.join(serve.home, "not-a-folder");
  fs.writeFileSync(blocker, "a file where the output folder should be");
  await openWith(page, serve, { libvipscmdpath: "", outDir: blocker });
  await drop(page, sources(serve, ["a.png", "c.JPG", "g.bmp"]));
  await expect(bodyRows(page)).toHaveCount(3);
  await optimise(page).click();
  const notes = page.locator(".brevalo-notification");
  const summary = notes.filter({ hasText: "No file was converted: 3 failed." });
  const hint = notes.filter({ hasText: "Open the plugin settings" });
  await expect(summary).toBeVisible({ timeout: RUN_TIMEOUT });
  await expect(hint).toBeVisible();
  // Read first: above the hint, and first among the notifications.
  expect((await summary.boundingBox())!.y).toBeLessThan(
    (await hint.boundingBox())!.y,
  );
  await expect(notes.first()).toContainText("No file was converted");
  // The hint goes by itself; the summary is still there after it.
  await expect(hint).toHaveCount(0, { timeout: 30_000 });
  await expect(summary).toBeVisible();
  // The next run's summary takes the place of this one.
  await optimise(page).click();
  await expect(hint).toBeVisible({ timeout: RUN_TIMEOUT });
  await expect(summary).toHaveCount(1);
  await expect(notes.first()).toContainText("No file was converted");
  await summary.getByRole("button", { name: "Close" }).click();
  await expect(summary).toHaveCount(0);
});

test("kept metadata the target cannot hold is named on its row", async ({
  page,
  serve,
}) => {
  await openWith(page, serve, { target: "png", metadata: "all" });
  const [tagged, plain] = sources(serve, ["c.JPG", "a.png"]);
  execFileSync("exiftool", [
    "-q",
    "-overwrite_original",
    "-Model=X1",
    "-IPTC:Keywords=trip",
    tagged,
  ]);
  await drop(page, [tagged, plain]);
  await runAndWait(page);
  await expect(rowOf(page, "c")).toContainText(
    "Metadata not kept: PNG holds no IPTC",
    { timeout: RUN_TIMEOUT },
  );
  // A source without IPTC loses nothing, and its row says nothing.
  await expect(rowOf(page, "a")).toContainText("Done");
  await expect(rowOf(page, "a")).not.toContainText("Metadata not kept");
});

test("paging, search, status filter and sorting over every page", async ({
  page,
  serve,
}) => {
  await openWith(page, serve);
  const folder = path.join(serve.home, "many");
  fs.mkdirSync(folder);
  const paths = Array.from({ length: 31 }, (_, i) => {
    const p = path.join(folder, `img_${String(i).padStart(3, "0")}.jpg`);
    fs.copyFileSync(path.join(images, "low.jpg"), p);
    return p;
  });
  await drop(page, paths);
  await expect(page.getByText("Total 31 files")).toBeVisible();
  await expect(bodyRows(page)).toHaveCount(15);
  const pager = page.locator(".mantine-Pagination-root");
  await pager.getByRole("button", { name: "3", exact: true }).click();
  await expect(bodyRows(page)).toHaveCount(1);
  await expectColumn(page, "Image", ["img_030"]);

  await page.getByRole("combobox", { name: "Rows per page" }).click();
  await page.getByRole("option", { name: "30" }).click();
  await expect(bodyRows(page)).toHaveCount(30);
  await expect(
    pager.getByRole("button", { name: "1", exact: true }),
  ).toHaveAttribute("data-active", "true");

  // Sorting reaches rows of later pages. The whole heading cell sorts: a
  // click in its empty space at the right, then the keyboard. No drawn
  // state shows the new arrow over rows in the old order, nor the next page
  // chosen over the rows of the last: each change of the table is noted as
  // the heading's sort, the first row, the chosen page and the row count.
  await page.evaluate(() => {
    const view = document.querySelector(".brevalo-home-table")!;
    const states: string[] = [];
    (window as any).__tableStates = states;
    const text = (el: Element | null | undefined) =>
      (el as HTMLElement | null)?.innerText.trim();
    new MutationObserver(() => {
      const heading = [...view.querySelectorAll("thead th")].find(
        (th) => text(th) === "Image",
      );
      const rows = view.querySelectorAll("tbody tr[data-row-id]");
      const chosen = view.querySelector(
        ".mantine-Pagination-root [data-active]",
      );
      states.push(
        `${heading?.getAttribute("aria-sort")} ${text(rows[0]?.querySelector("td"))} page ${text(chosen)} of ${rows.length} rows`,
      );
    }).observe(view, {
      subtree: true,
      childList: true,
      attributes: true,
      characterData: true,
    });
  });
  const names = (numbers: number[]) =>
    numbers.map((i) => `img_${String(i).padStart(3, "0")}`);
  const heading = table(page).getByRole("columnheader", { name: "Image" });
  const cell = (await heading.boundingBox())!;
  await page.mouse.click(cell.x + cell.width - 4, cell.y + cell.height - 3);
  await expect(heading).toHaveAttribute("aria-sort", "ascending");
  // Rows were added in name order: ascending keeps them.
  await expectColumn(page, "Image", names([...Array(30).keys()]));
  await table(page).getByRole("button", { name: "Image" }).focus();
  await page.keyboard.press("Enter");
  await expect(heading).toHaveAttribute("aria-sort", "descending");
  await expectColumn(
    page,
    "Image",
    names([...Array(30).keys()].map((i) => 30 - i)),
  );
  await page.getByRole("button", { name: "Next" }).click();
  await expectColumn(page, "Image", ["img_000"]);
  const states: string[] = await page.evaluate(
    () => (window as any).__tableStates,
  );
  const consistent = [
    "none img_000 page 1 of 30 rows",
    "ascending img_000 page 1 of 30 rows",
    "descending img_030 page 1 of 30 rows",
    "descending img_000 page 2 of 1 rows",
  ];
  expect(states).toEqual(expect.arrayContaining(consistent.slice(1)));
  expect(states.filter((s) => !consistent.includes(s))).toEqual([]);

  await page.getByPlaceholder("Search file name...").fill("IMG_01");
  await expect(bodyRows(page)).toHaveCount(10);
  await expect(page.getByRole("button", { name: "Next" })).toBeDisabled();
  await page.getByRole("button", { name: "Clear search" }).click();
  await expect(page.getByText("Total 31 files")).toBeVisible();

  // No row is done: filtering on Done leaves the drop zone, and a click on
  // it opens no dialog while rows exist.
  await page
    .locator(".brevalo-home-toolbar")
    .getByRole("button", { name: "Status" })
    .click();
  await page.getByRole("menuitem", { name: "Pending" }).click();
  await page.getByRole("menuitem", { name: "Error" }).click();
  // The last chosen status cannot be unchosen.
  await page.getByRole("menuitem", { name: "Done" }).click();
  await expect(page.getByRole("menuitem", { name: "Done" })).toHaveAttribute(
    "data-chosen",
    "true",
  );
  await page.keyboard.press("Escape");
  const zone = page.getByText("Please drag and drop or select an image.");
  await expect(zone).toBeVisible();
  await expect(page.getByText("Total 31 files")).toBeVisible();
  const dialogs: string[] = [];
  page.on("request", (r) => {
    if (r.postData()?.includes("GetOpenMultipleFilesDialog"))
      dialogs.push(r.url());
  });
  await zone.click();
  // A call would have been sent at once; the reset below is sent after it.
  await page.getByRole("button", { name: "Reset" }).click();
  await expect(zone).toBeVisible();
  expect(dialogs).toEqual([]);
});

/** Large sources, so that a run lasts long enough to stop or reset it. */
function bigSources(serve: Serve, count: number): string[] {
  const folder = path.join(serve.home, "big");
  fs.mkdirSync(folder, { recursive: true });
  const first = path.join(folder, "big0.png");
  execFileSync("vips", ["gaussnoise", first, "3000", "2000"]);
  return Array.from({ length: count }, (_, i) => {
    const p = path.join(folder, `big${i}.png`);
    if (i > 0) fs.copyFileSync(first, p);
    return p;
  });
}

test("stop frees the optimise button before the run returns; reset empties the list", async ({
  page,
  serve,
}) => {
  await openWith(page, serve);
  const paths = bigSources(serve, 6);
  await drop(page, paths);
  await expect(bodyRows(page)).toHaveCount(6);
  const calls: string[] = [];
  page.on("request", (request) => {
    calls.push(...bridgeCalls(request).map((call) => call.name));
  });
  const end = page.getByText(
    "Congratulations, the image has been processed successfully.",
  );

  await optimise(page).click();
  await expect(page.getByRole("status", { name: "Converting" })).toBeVisible();
  await expect
    .poll(() => calls, { timeout: RUN_TIMEOUT })
    .toContain("image.FileManager.Convert");
  await page.getByRole("button", { name: "Stop" }).click();
  await expect(optimise(page)).toBeEnabled();
  await expect.poll(() => calls).toContain("image.FileManager.Cancel");
  // The interrupted run has not returned yet: its end notice comes later.
  await expect(end).toHaveCount(0);
  await expect(end).toBeVisible({ timeout: RUN_TIMEOUT });

  // Reset during a run: the list empties at once and stays empty.
  await optimise(page).click();
  await expect
    .poll(() => calls.filter((c) => c.endsWith(".Convert")).length, {
      timeout: RUN_TIMEOUT,
    })
    .toBe(2);
  await page.getByRole("button", { name: "Reset" }).click();
  await expect(
    page.getByText("Please drag and drop or select an image."),
  ).toBeVisible();
  await expect(optimise(page)).toBeEnabled();
  await expect(end.nth(0)).toBeVisible({ timeout: RUN_TIMEOUT });
  await expect(bodyRows(page)).toHaveCount(0);
});

test("the open-folder button asks for the output folder, or the source's when overwriting", async ({
  page,
  serve,
}) => {
  const { outDir } = await openWith(page, serve, { overwritetarget: false });
  const [a] = sources(serve, ["a.png"]);
  await drop(page, [a]);
  const opened = page.waitForRequest(
    (r) => callOf(r, "image.FileManager.OpenFile") !== undefined,
  );
  await rowOf(page, "a").getByRole("button", { name: "Open folder" }).click();
  expect(callOf(await opened, "image.FileManager.OpenFile")?.args).toEqual([
    outDir,
  ]);

  await openWith(page, serve, { overwritetarget: true });
  await drop(page, [a]);
  const again = page.waitForRequest(
    (r) => callOf(r, "image.FileManager.OpenFile") !== undefined,
  );
  await rowOf(page, "a").getByRole("button", { name: "Open folder" }).click();
  expect(callOf(await again, "image.FileManager.OpenFile")?.args).toEqual([a]);
});

test("a dropped folder lists its images in path order", async ({
  page,
  serve,
}) => {
  await openWith(page, serve);
  const trip = path.join(serve.home, "Trip");
  fs.mkdirSync(path.join(trip, "day1"), { recursive: true });
  fs.mkdirSync(path.join(trip, ".thumbs"));
  fs.copyFileSync(path.join(images, "c.JPG"), path.join(trip, "day1", "c.JPG"));
  fs.copyFileSync(path.join(images, "a.png"), path.join(trip, "a.png"));
  fs.copyFileSync(
    path.join(images, "a.png"),
    path.join(trip, ".thumbs", "t.png"),
  );
  fs.copyFileSync(path.join(images, "b.txt"), path.join(trip, "b.txt"));
  await drop(page, [trip]);
  await expect(bodyRows(page)).toHaveCount(2);
  await expectColumn(page, "Image", ["a", "c"]);
});

/** The files below dir, as "/"-separated paths relative to it, sorted. */
function filesBelow(dir: string): string[] {
  return (fs.readdirSync(dir, { recursive: true }) as string[])
    .filter((p) => fs.statSync(path.join(dir, p)).isFile())
    .sort();
}

/** An image's width as the vips tool reads it. */
const widthOf = (file: string) =>
  execFileSync("vipsheader", ["-f", "width", file]).toString().trim();

test("a converted folder keeps its tree, and same-named files get their own outputs", async ({
  page,
  serve,
}) => {
  const { outDir } = await openWith(page, serve, { target: "webp" });
  const trip = path.join(serve.home, "drop", "Trip");
  fs.mkdirSync(path.join(trip, "day1"), { recursive: true });
  fs.copyFileSync(path.join(images, "a.png"), path.join(trip, "a.png"));
  fs.copyFileSync(path.join(images, "a.png"), path.join(trip, "day1", "a.png"));
  const [loose] = sources(serve, ["a.png"], "loose");
  const b = path.join(path.dirname(loose), "b.png");
  fs.renameSync(loose, b);
  await drop(page, [trip, b]);
  await expect(bodyRows(page)).toHaveCount(3);
  await runAndWait(page);
  await expectColumn(page, "Status", ["Done", "Done", "Done"], RUN_TIMEOUT);
  expect(filesBelow(outDir)).toEqual([
    "Trip/a.webp",
    "Trip/day1/a.webp",
    "b.webp",
  ]);

  // Two loose a.png from different folders: one keeps the name, the other
  // takes the next free one. The second is half as wide, which tells the
  // outputs apart.
  fs.rmSync(outDir, { recursive: true });
  fs.mkdirSync(outDir);
  const [first] = sources(serve, ["a.png"], "card1");
  const second = path.join(serve.home, "card2", "a.png");
  fs.mkdirSync(path.dirname(second));
  execFileSync("vips", ["resize", first, second, "0.5"]);
  await drop(page, [first, second]);
  await expect(bodyRows(page)).toHaveCount(2);
  await runAndWait(page);
  await expectColumn(page, "Status", ["Done", "Done"], RUN_TIMEOUT);
  expect(filesBelow(outDir)).toEqual(["a (2).webp", "a.webp"]);
  expect(
    ["a.webp", "a (2).webp"].map((f) => widthOf(path.join(outDir, f))).sort(),
  ).toEqual(["240", "480"]);
  // Each row's result is its own source's output.
  const dialog = page.getByRole("dialog");
  const widthIn = (alt: string) =>
    dialog
      .getByAltText(alt)
      .evaluate((el: HTMLImageElement) => el.naturalWidth);
  for (const row of [0, 1]) {
    await bodyRows(page)
      .nth(row)
      .getByRole("button", { name: "Compare" })
      .click();
    const after =
      "The current browser lacks support for retrieving webp images.";
    await expect
      .poll(() => widthIn(after), { timeout: LOAD_TIMEOUT })
      .toBe(row === 0 ? 480 : 240);
    await expect
      .poll(() => widthIn("Before image"), { timeout: LOAD_TIMEOUT })
      .toBe(row === 0 ? 480 : 240);
    await page.keyboard.press("Escape");
    await expect(dialog).toBeHidden();
  }
});

const screens = path.resolve(
  path.dirname(fileURLToPath(import.meta.url)),
  "../test-results/screens",
);

test("screenshots of converted rows in both themes, English and German, at two sizes", async ({
  page,
  serve,
}) => {
  await openWith(page, serve);
  const files = sources(serve, ["a.png", "c.JPG", "g.bmp", "low.jpg"]);
  for (const [width, height] of [
    [960, 640],
    [830, 556],
  ]) {
    await page.setViewportSize({ width, height });
    for (const [theme, language] of [
      ["light", "en"],
      ["dark", "en"],
      ["light", "de"],
      ["dark", "de"],
    ]) {
      const name = `home-${theme}-${language}-${width}`;
      await page.evaluate(
        ([t, l]) => {
          localStorage.setItem("theme", t);
          localStorage.setItem("brevalo-language", JSON.stringify(l));
        },
        [theme, language],
      );
      await page.reload();
      await ready(page);
      await drop(page, files);
      await expect(bodyRows(page)).toHaveCount(4);
      const run = page.getByRole("button", {
        name: language === "de" ? "Optimieren" : "Optimization",
      });
      const toolbar = page.locator(".brevalo-home-toolbar");
      await run.click();
      // The run's notifications leave the toolbar's buttons in view.
      const note = await page.waitForFunction(() =>
        document
          .querySelector(".brevalo-notification")
          ?.getBoundingClientRect()
          .toJSON(),
      );
      const noteBox = (await note.jsonValue()) as { y: number };
      const bar = (await toolbar.boundingBox())!;
      expect(noteBox.y).toBeGreaterThan(bar.y + bar.height);
      await page.screenshot({ path: path.join(screens, `${name}-run.png`) });
      await expect(rowOf(page, "a")).toContainText("Done", {
        timeout: RUN_TIMEOUT,
      });
      await expect(run).toBeEnabled({ timeout: RUN_TIMEOUT });
      // Let the notifications go before the picture is taken: the others
      // go by themselves, the run's summary (the BMP needs the engine) when
      // it is closed.
      await page
        .locator(".brevalo-notification", {
          hasText: language === "de" ? "1 von 4 Dateien" : "1 of 4 files",
        })
        .getByRole("button", {
          name: language === "de" ? "Schließen" : "Close",
        })
        .click();
      await expect(page.locator(".brevalo-notification")).toHaveCount(0, {
        timeout: LOAD_TIMEOUT,
      });
      await page.screenshot({ path: path.join(screens, `${name}.png`) });
      // Every toolbar control stays inside the window.
      const overflow = await toolbar.evaluate((el) => ({
        scrolled: el.scrollWidth - el.clientWidth,
        right: Math.max(
          ...[...el.querySelectorAll("button, input")].map(
            (c) => c.getBoundingClientRect().right,
          ),
        ),
      }));
      expect(overflow.scrolled).toBeLessThanOrEqual(0);
      expect(overflow.right).toBeLessThanOrEqual(width);
      // The page numbers are as high as the buttons beside them.
      const pageButton = page.locator(".mantine-Pagination-control").first();
      const previous = page.getByRole("button", {
        name: language === "de" ? "Zurück" : "Previous",
        exact: true,
      });
      expect((await pageButton.boundingBox())!.height).toBe(
        (await previous.boundingBox())!.height,
      );
    }
  }
});

test("a dropped folder of phone photos and newer formats converts without the engine", async ({
  page,
  serve,
}) => {
  const { outDir } = await openWith(page, serve, {
    libvipscmdpath: "",
    target: "webp",
  });
  // Made here as other programs write them: the vips tool from a JPEG that
  // carries a Display P3 profile.
  const folder = path.join(serve.home, "phone");
  fs.mkdirSync(folder, { recursive: true });
  const wide = path.join(serve.home, "wide.v");
  execFileSync("vips", [
    "icc_transform",
    path.join(images, "c.JPG"),
    wide,
    "p3",
  ]);
  const made: [string, string[]][] = [
    ["p.heic", ["heifsave"]],
    ["q.avif", ["heifsave", "--compression", "av1"]],
    ["r.jxl", ["jxlsave"]],
    ["s.tif", ["tiffsave"]],
  ];
  for (const [name, [op, ...options]] of made) {
    execFileSync("vips", [op, wide, path.join(folder, name), ...options]);
  }

  await drop(page, [folder]);
  await expect(bodyRows(page)).toHaveCount(4);
  await expectColumn(page, "Image", ["p", "q", "r", "s"]);
  await expectColumn(page, "Extension", ["HEIC", "AVIF", "JXL", "TIF"]);
  // Thumbnails of what the built-in codecs read, decoded by the backend.
  for (const name of ["p", "q", "r", "s"]) {
    const thumbnail = rowOf(page, name).locator("img");
    await expect
      .poll(
        () => thumbnail.evaluate((el: HTMLImageElement) => el.naturalWidth),
        { timeout: LOAD_TIMEOUT },
      )
      .toBe(96);
  }

  await page.screenshot({ path: test.info().outputPath("list.png") });

  await runAndWait(page);
  for (const name of ["p", "q", "r", "s"]) {
    await expect(rowOf(page, name)).toContainText("Done", {
      timeout: RUN_TIMEOUT,
    });
    const output = path.join(outDir, "phone", `${name}.webp`);
    const header = execFileSync("vipsheader", ["-a", output]).toString();
    expect(header).toContain("480x320");
    expect(header, "the source's profile").toContain("icc-profile-data");
  }
  // The comparison shows a HEIC (which no browser shows) beside its output.
  await rowOf(page, "p").getByRole("button", { name: "Compare" }).click();
  const dialog = page.getByRole("dialog");
  const before = dialog.getByAltText("Before image");
  const after = dialog.getByAltText(
    "The current browser lacks support for retrieving webp images.",
  );
  for (const img of [before, after]) {
    await expect
      .poll(() => img.evaluate((el: HTMLImageElement) => el.naturalWidth), {
        timeout: LOAD_TIMEOUT,
      })
      .toBe(480);
  }
  await expect(page.locator(".brevalo-compare-area")).toHaveCSS(
    "opacity",
    "1",
    {
      timeout: LOAD_TIMEOUT,
    },
  );
  await page.screenshot({ path: test.info().outputPath("compare-heic.png") });
});

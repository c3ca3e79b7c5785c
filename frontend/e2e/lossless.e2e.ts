/**
 * Lossless mode end to end through brevalo-serve: a folder of JPEG, PNG and
 * WebP files converted to their own formats, every output no larger than
 * its source and decoding (ImageMagick's compare) to the very same pixels.
 */
import { execFileSync, spawnSync } from "node:child_process";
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
const VIPS = "/usr/bin/vips";
/** Conversions and event delivery on a busy machine. */
const RUN_TIMEOUT = 90_000;

/** The number of pixels that differ, alpha included. */
function differingPixels(a: string, b: string): string {
  const run = spawnSync("compare", ["-metric", "AE", a, b, "null:"], {
    encoding: "utf8",
  });
  return run.stderr.trim();
}

test("lossless mode shrinks a folder of JPEG, PNG and WebP files without changing a pixel", async ({
  page,
  serve,
}) => {
  const folder = path.join(serve.home, "in");
  fs.mkdirSync(folder);
  for (const name of ["a.png", "c.JPG", "low.jpg"]) {
    fs.copyFileSync(path.join(images, name), path.join(folder, name));
  }
  // A lossless WebP as a quick encoder leaves it.
  execFileSync(VIPS, [
    "copy",
    path.join(images, "a.png"),
    `${path.join(folder, "w.webp")}[lossless,effort=0]`,
  ]);
  const outDir = path.join(serve.home, "out");
  fs.mkdirSync(outDir);
  const current = await bridgeCall(serve, "config.Config.GetAppConfig");
  await bridgeCall(
    serve,
    "config.Config.SetConfig",
    JSON.stringify({
      ...current,
      outDir,
      libvipscmdpath: "",
      target: "originType",
      quality: 80,
      lossless: true,
    }),
  );
  await page.goto(serve.url);
  await ready(page);

  const names = ["a.png", "c.JPG", "low.jpg", "w.webp"];
  await drop(
    page,
    names.map((n) => path.join(folder, n)),
  );
  const rows = page.locator(".brevalo-home-table table tbody tr[data-row-id]");
  await expect(rows).toHaveCount(4);
  await page.getByRole("button", { name: "Optimization" }).click();
  await expect(
    page.getByText(
      "Congratulations, the image has been processed successfully.",
    ),
  ).toBeVisible({ timeout: RUN_TIMEOUT });

  for (const name of names) {
    const source = path.join(folder, name);
    const output = path.join(outDir, name.replace(/\.JPG$/, ".jpg"));
    expect(fs.statSync(output).size, name).toBeLessThanOrEqual(
      fs.statSync(source).size,
    );
    expect(differingPixels(source, output), name).toBe("0");
  }
  // The photo and the quick WebP really shrink.
  for (const name of ["c.JPG", "w.webp"]) {
    const output = path.join(outDir, name.replace(/\.JPG$/, ".jpg"));
    expect(fs.statSync(output).size, name).toBeLessThan(
      fs.statSync(path.join(folder, name)).size,
    );
  }
});

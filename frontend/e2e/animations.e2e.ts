/**
 * Animated GIFs dropped on the home view of brevalo-serve (built-in route):
 * to WebP, AVIF and GIF every frame, delay and the loop count are kept, as
 * the formats' own tools read them (webpmux, avifdec, ImageMagick's
 * identify); to JPEG the row says the output holds the first frame only.
 * The list's thumbnail is a still picture; the comparison plays both sides.
 */
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { expect, test } from "./fixtures";
import { bridgeCall, dropPaths as drop, ready } from "./pages";

test.describe.configure({ timeout: 180_000 });

/** Conversions and event delivery on a busy machine. */
const RUN_TIMEOUT = 90_000;
const DONE = "Congratulations, the image has been processed successfully.";

/** The numbers a pattern's group matches in text, in order. */
function all(text: string, pattern: RegExp): string[] {
  return [...text.matchAll(pattern)].map((m) => m[1]);
}

test("an animated GIF keeps its frames, delays and loop in WebP, AVIF and GIF, and a JPEG says first frame only", async ({
  page,
  serve,
}) => {
  const folder = path.join(serve.home, "in");
  fs.mkdirSync(folder);
  const source = path.join(folder, "moving.gif");
  execFileSync("convert", [
    "-size",
    "96x64",
    "-delay",
    "10",
    "xc:red",
    "-delay",
    "20",
    "gradient:blue-yellow",
    "-delay",
    "35",
    "plasma:fractal",
    "-delay",
    "50",
    "(",
    "xc:none",
    "-fill",
    "black",
    "-draw",
    "circle 48,32 48,8",
    ")",
    "-loop",
    "0",
    source,
  ]);
  const current = await bridgeCall(serve, "config.Config.GetAppConfig");
  const outputs: Record<string, string> = {};
  for (const target of ["webp", "avif", "gif", "jpg"]) {
    const outDir = path.join(serve.home, `out-${target}`);
    fs.mkdirSync(outDir);
    await bridgeCall(
      serve,
      "config.Config.SetConfig",
      JSON.stringify({ ...current, outDir, libvipscmdpath: "", target }),
    );
    await page.goto(serve.url);
    await ready(page);
    await drop(page, [source]);
    const rows = page.locator(
      ".brevalo-home-table table tbody tr[data-row-id]",
    );
    await expect(rows).toHaveCount(1);
    await page.getByRole("button", { name: "Optimization" }).click();
    await expect(page.getByText(DONE)).toBeVisible({ timeout: RUN_TIMEOUT });
    const badge = rows.first().getByText("animation: first frame only");
    if (target === "jpg") {
      await expect(badge).toBeVisible();
    } else {
      await expect(badge).toHaveCount(0);
    }
    if (target === "webp") {
      // The comparison shows the files themselves: both sides play.
      await rows.first().getByRole("button", { name: "Compare" }).click();
      const dialog = page.getByRole("dialog");
      // Shown once both pictures are in (an image plays while it is drawn).
      await expect(dialog.locator(".brevalo-compare-area")).toHaveCSS(
        "opacity",
        "1",
      );
      for (const img of [
        dialog.getByAltText("Before image"),
        dialog.getByAltText(
          "The current browser lacks support for retrieving webp images.",
        ),
      ]) {
        await expect
          .poll(() => img.evaluate((el: HTMLImageElement) => el.naturalWidth))
          .toBe(96);
      }
      // Each side changes while it is looked at: the source on the left of
      // the divider, the result on its right (a canvas would only ever draw
      // an animation's first frame, so the screen is compared).
      const area = (await dialog
        .locator(".brevalo-compare-area")
        .boundingBox())!;
      for (const x of [area.x + area.width * 0.2, area.x + area.width * 0.7]) {
        const clip = {
          x,
          y: area.y + area.height * 0.4,
          width: area.width * 0.1,
          height: area.height * 0.2,
        };
        const first = await page.screenshot({ clip });
        await expect
          .poll(async () => (await page.screenshot({ clip })).equals(first))
          .toBe(false);
      }
      await page.keyboard.press("Escape");
      await expect(dialog).toBeHidden();
    }
    outputs[target] = path.join(outDir, `moving.${target}`);
    expect(fs.existsSync(outputs[target]), target).toBe(true);
  }

  const webp = execFileSync("webpmux", ["-info", outputs.webp], {
    encoding: "utf8",
  });
  expect(webp).toContain("Number of frames: 4");
  expect(webp).toContain("Loop Count : 0");
  expect(all(webp, /\n +\d+: +\d+ +\d+ +\w+ +\d+ +\d+ +(\d+)/g)).toEqual([
    "100",
    "200",
    "350",
    "500",
  ]);

  const avif = execFileSync("avifdec", ["--info", outputs.avif], {
    encoding: "utf8",
  });
  expect(all(avif, /\[duration ([\d.]+) /g)).toEqual([
    "0.10",
    "0.20",
    "0.35",
    "0.50",
  ]);

  const gif = execFileSync("identify", ["-format", "%T\n", outputs.gif], {
    encoding: "utf8",
  });
  expect(gif.trim().split("\n")).toEqual(["10", "20", "35", "50"]);
  const loops = execFileSync("identify", ["-verbose", outputs.gif], {
    encoding: "utf8",
  });
  expect(all(loops, /Iterations: (\d+)/g)[0]).toBe("0");

  // The list shows the first frame: the thumbnail is a still picture.
  const thumbnail = page.locator(
    ".brevalo-home-table table tbody tr[data-row-id] img",
  );
  const src = await thumbnail.first().getAttribute("src");
  expect(src).toContain("&w=");
  const still = await page.evaluate(async (url) => {
    const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
    return new TextDecoder("latin1").decode(bytes);
  }, src!);
  expect(still.startsWith("RIFF")).toBe(true);
  expect(still).not.toContain("ANIM");
});

/**
 * "Looks the same" end to end through brevalo-serve: chosen in the
 * preferences, a dropped folder of photos and flat screenshots converted,
 * each row showing the quality found for its picture and the comparison
 * dialog the score against the source and the target.
 */
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { expect, test } from "./fixtures";
import { bridgeCall, dropPaths, LOAD_TIMEOUT, ready } from "./pages";

test.describe.configure({ timeout: 180_000 });

const images = path.join(
  path.dirname(fileURLToPath(import.meta.url)),
  "images",
);
/** Conversions (a search of several encodes each) on a busy machine. */
const RUN_TIMEOUT = 120_000;

/** A flat screenshot: title bar, side panel, lines of "text" on white. */
function screenshot(file: string, shade: string) {
  const draw = ["rectangle 0,0 479,30", "rectangle 0,31 90,319"];
  for (let y = 50; y < 300; y += 14)
    draw.push(`rectangle 110,${y} 440,${y + 6}`);
  execFileSync("convert", [
    "-size",
    "480x320",
    "xc:white",
    "-fill",
    shade,
    ...draw.flatMap((d) => ["-draw", d]),
    file,
  ]);
}

test("Looks the same: high gives photos and screenshots their own quality, and the comparison shows the score", async ({
  page,
  serve,
}) => {
  const folder = path.join(serve.home, "pictures");
  fs.mkdirSync(folder);
  fs.copyFileSync(path.join(images, "c.JPG"), path.join(folder, "photo.jpg"));
  execFileSync("vips", [
    "crop",
    path.join(images, "c.JPG"),
    path.join(folder, "detail.png"),
    "100",
    "60",
    "320",
    "240",
  ]);
  screenshot(path.join(folder, "screen.png"), "#2c2c34");
  screenshot(path.join(folder, "dialog.png"), "#1d4ed8");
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
      target: "webp",
      quality: 80,
    }),
  );
  await page.goto(serve.url);
  await ready(page);

  // The choice, as a person makes it.
  await page.getByRole("button", { name: "Preferences", exact: true }).click();
  const dialog = page.getByRole("dialog", { name: "Preferences", exact: true });
  await expect(dialog).toBeVisible({ timeout: LOAD_TIMEOUT });
  await dialog.getByRole("combobox", { name: "Looks the same" }).click();
  await page.getByRole("option", { name: "High", exact: true }).click();
  await expect(
    dialog.getByRole("combobox", { name: "Looks the same" }),
  ).toHaveValue("High");
  await expect
    .poll(
      async () => (await bridgeCall(serve, "config.Config.GetAppConfig")).look,
    )
    .toBe("high");
  await page.keyboard.press("Escape");
  await expect(dialog).toBeHidden();

  await dropPaths(page, [folder]);
  const rows = page.locator(".brevalo-home-table table tbody tr[data-row-id]");
  await expect(rows).toHaveCount(4, { timeout: LOAD_TIMEOUT });
  await page.getByRole("button", { name: "Optimization" }).click();
  await expect(
    page.getByText(
      "Congratulations, the image has been processed successfully.",
    ),
  ).toBeVisible({ timeout: RUN_TIMEOUT });

  // Each row says the quality found for its own picture.
  const quality = async (name: string) => {
    const badge = rows.filter({ hasText: name }).getByTestId("look-badge");
    await expect(badge).toBeVisible();
    const text = (await badge.textContent()) ?? "";
    expect(text).toMatch(/^WEBP quality \d+$/);
    return Number(text.replace(/\D+/g, ""));
  };
  const photo = await quality("photo");
  const detail = await quality("detail");
  const screen = await quality("screen");
  const flat = await quality("dialog");
  expect(Math.min(photo, detail)).toBeGreaterThan(Math.max(screen, flat));

  // The tooltip tells the score against the target.
  await rows.filter({ hasText: "photo" }).getByTestId("look-badge").hover();
  await expect(
    page.getByRole("tooltip").filter({
      hasText: new RegExp(
        `^WEBP at quality ${photo}: score \\d+\\.\\d against the source \\(target 80\\)$`,
      ),
    }),
  ).toBeVisible();

  // So does the comparison, beside the sizes.
  for (const name of ["photo", "screen"]) {
    await rows
      .filter({ hasText: name })
      .getByRole("button", { name: "Compare", exact: true })
      .click();
    const compare = page.getByRole("dialog");
    // Beside the output's size: its score and the target.
    const label = compare.getByText(
      /^After Optimization:.+ · score \d+\.\d \(target 80\)$/,
    );
    await expect(label).toBeVisible({ timeout: LOAD_TIMEOUT });
    const score = Number(
      /score (\d+\.\d)/.exec((await label.textContent()) ?? "")![1],
    );
    expect(score).toBeGreaterThanOrEqual(80);
    await page.keyboard.press("Escape");
    await expect(compare).toBeHidden();
  }
  for (const name of ["photo", "detail", "screen", "dialog"]) {
    expect(fs.existsSync(path.join(outDir, "pictures", `${name}.webp`))).toBe(
      true,
    );
  }
});

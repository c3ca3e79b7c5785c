// Renders the drawn logo into the pages' favicon.ico and the 1024x1024
// application icon (public/icon.png, with alpha). Run from frontend/:
//   node scripts/render-icons.mjs
// Needs Chromium at /usr/bin/chromium and ImageMagick's `convert`.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

const work = fs.mkdtempSync(path.join(os.tmpdir(), "brevalo-icons-"));
const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: ["--no-sandbox", "--disable-gpu"],
});
try {
  const page = await browser.newPage({
    viewport: { width: 1024, height: 1024 },
  });
  const render = async (svgFile, pngFile) => {
    const svg = fs.readFileSync(svgFile, "utf8");
    await page.setContent(
      `<html><body style="margin:0;background:transparent">${svg}</body></html>`,
    );
    await page
      .locator("svg")
      .screenshot({ path: pngFile, omitBackground: true });
  };
  await render("assets/app-icon.svg", "public/icon.png");
  const logo = path.join(work, "logo.png");
  await render("assets/logo.svg", logo);
  const sizes = [16, 32, 48, 64, 128, 256].map((size) => {
    const out = path.join(work, `logo-${size}.png`);
    execFileSync("convert", [
      logo,
      "-resize",
      `${size}x${size}`,
      `PNG32:${out}`,
    ]);
    return out;
  });
  execFileSync("convert", [...sizes, "public/favicon.ico"]);
} finally {
  await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
}

/**
 * The main page drawn at build time: before the page's code has run, the
 * document shows the main page in the stored language and theme, inert; the
 * live page then takes it over. Screenshots of both, in both themes, English
 * and German, are left in test-results/screens/ ("first-paint-*").
 */
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { expect, test } from "./fixtures";
import { ready } from "./pages";

test.describe.configure({ timeout: 120_000 });

const here = path.dirname(fileURLToPath(import.meta.url));
const screens = path.resolve(here, "../test-results/screens");
const texts = (code: string): Record<string, string> =>
  JSON.parse(
    fs.readFileSync(
      path.join(here, "../public/locales", code, "translation.json"),
      "utf8",
    ),
  );

/** The page's code proper, which the document's entry imports after the first frame. */
const CODE_URLS = "*/assets/boot-*.js";

for (const [code, theme] of [
  ["en", "dark"],
  ["de", "light"],
] as const) {
  test(`shows the main page in the stored language and theme before its code runs (${code}, ${theme})`, async ({
    app,
  }) => {
    const t = texts(code);
    await ready(app);
    // The live page leaves room for the window's buttons; the copy of the
    // next start is drawn with the same room, so nothing moves on mount.
    await expect(app.getByTestId("window-buttons-right")).toBeVisible();
    const liveTop = (await app.locator(".brevalo-home-toolbar").boundingBox())!
      .y;
    await app.evaluate(
      ([language, name]) => {
        localStorage.setItem("brevalo-language", JSON.stringify(language));
        localStorage.setItem("theme", name);
      },
      [code, theme],
    );

    // Without its code the page stays the build-time copy. (Blocked through
    // the browser's own URL blocking: Playwright's request interception keeps
    // Chromium from loading "/favicon.ico" as an image.)
    const cdp = await app.context().newCDPSession(app);
    await cdp.send("Network.enable");
    await cdp.send("Network.setBlockedURLs", { urls: [CODE_URLS] });
    await app.reload();
    const toolbar = app.locator(".brevalo-home-toolbar");
    await expect(toolbar).toBeVisible();
    await expect(toolbar).toContainText(t.configuration);
    await expect(toolbar).toContainText(t.optimization);
    expect((await toolbar.boundingBox())!.y).toBe(liveTop);
    const html = app.locator("html");
    await expect(html).toHaveAttribute("data-mantine-color-scheme", theme);
    await expect(html).toHaveClass(new RegExp(`\\b${theme}\\b`));
    await expect(html).toHaveAttribute("lang", code);
    await expect(app.getByTestId("theme-toggle")).toHaveAttribute(
      "aria-label",
      t[theme],
    );
    const root = app.locator("#root");
    await expect(root).toHaveAttribute("inert", "");
    await expect(root).not.toHaveAttribute("data-mounted");
    await expect
      .poll(() =>
        app
          .locator(".brevalo-logo")
          .evaluate((img: HTMLImageElement) => img.naturalWidth),
      )
      .toBeGreaterThan(0);
    // At the window's usual and its minimum size.
    for (const [width, height] of [
      [960, 640],
      [830, 556],
    ]) {
      await app.setViewportSize({ width, height });
      await expect(toolbar).toBeVisible();
      await app.screenshot({
        path: path.join(
          screens,
          `first-paint-${code}-${theme}-${width}-copy.png`,
        ),
      });
    }

    // With it, the live page takes the copy over: same texts, now live.
    await cdp.send("Network.setBlockedURLs", { urls: [] });
    await app.reload();
    await ready(app);
    await expect(root).not.toHaveAttribute("inert");
    await expect(toolbar).toContainText(t.configuration);
    await expect(html).toHaveAttribute("data-mantine-color-scheme", theme);
    await app.screenshot({
      path: path.join(screens, `first-paint-${code}-${theme}-830-live.png`),
    });
  });
}

test("other views start without the copy", async ({ app, serve }) => {
  await ready(app);
  const cdp = await app.context().newCDPSession(app);
  await cdp.send("Network.enable");
  await cdp.send("Network.setBlockedURLs", { urls: [CODE_URLS] });
  await app.goto(`${serve.origin}/?page=settings`);
  await expect(app.locator("#root")).toBeEmpty();
  await app.goto(`${serve.origin}/settings?token=${serve.token}`);
  await expect(app.locator("#root")).toBeEmpty();
});

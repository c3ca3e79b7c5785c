/**
 * Localisation end to end: the language selector switches every text of the
 * frame without a reload, and the choice survives one.
 */
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import type { Page } from "@playwright/test";
import { expect, test } from "./fixtures";
import { ready, reload } from "./pages";

test.describe.configure({ timeout: 120_000 });

const locales = path.resolve(
  path.dirname(fileURLToPath(import.meta.url)),
  "../public/locales",
);
const texts = (code: string): Record<string, string> =>
  JSON.parse(
    fs.readFileSync(path.join(locales, code, "translation.json"), "utf8"),
  );

/** Every text the frame shows with the sidebar expanded on the settings view. */
async function frameTexts(page: Page) {
  const sidebar = page.getByTestId("sidebar");
  return {
    brand: await sidebar.getByTestId("brand").textContent(),
    home: await sidebar.getByTestId("nav-home").textContent(),
    analytics: await sidebar.getByTestId("nav-analytics").textContent(),
    settings: await sidebar.getByTestId("nav-settings").textContent(),
    checkVersion: await sidebar.getByTestId("check-version").textContent(),
    theme: await sidebar.getByTestId("theme-toggle").textContent(),
    support: await sidebar.getByTestId("support").textContent(),
    heading: await page
      .locator('section[data-page="settings"] h2')
      .textContent(),
  };
}

function expected(code: string) {
  const t = texts(code);
  return {
    brand: "BREVALO",
    home: t.conversion,
    analytics: t.analytics,
    settings: t.settings,
    checkVersion: t.checkVersion,
    theme: t.dark,
    support: t.support,
    heading: t.settings,
  };
}

async function choose(page: Page, label: string) {
  await page.getByTestId("settings-tab-appearance").click();
  await page.getByTestId("language-selector").click();
  await page.getByRole("option", { name: label, exact: true }).click();
}

test("switching the language changes every frame text at once and survives a reload", async ({
  app,
}) => {
  await ready(app);
  await app.getByTestId("sidebar-expand").click();
  await app.getByTestId("nav-settings").click();
  expect(await frameTexts(app)).toEqual(expected("en"));
  await app.evaluate(() => ((window as any).__sameDocument = true));

  await choose(app, "日本語");
  await expect(app.getByTestId("nav-analytics")).toHaveText(
    texts("ja").analytics,
  );
  expect(await frameTexts(app)).toEqual(expected("ja"));
  expect(
    await app.evaluate(() => localStorage.getItem("brevalo-language")),
  ).toBe('"ja"');
  expect(await app.evaluate(() => (window as any).__sameDocument)).toBe(true);
  await expect(app.locator("html")).toHaveAttribute("lang", "ja");

  await choose(app, "русский");
  await expect(app.getByTestId("nav-settings")).toHaveText(
    texts("ru").settings,
  );
  expect(await frameTexts(app)).toEqual(expected("ru"));

  await reload(app);
  await app.getByTestId("sidebar-expand").click();
  await expect(app.getByTestId("nav-home")).toHaveText(texts("ru").conversion);
  expect(await frameTexts(app)).toEqual(expected("ru"));
  await expect(app.getByTestId("language-selector")).toHaveValue("русский");
});

test("the selector offers eight languages in order", async ({ app }) => {
  await ready(app);
  await app.getByTestId("nav-settings").click();
  await app.getByTestId("settings-tab-appearance").click();
  await app.getByTestId("language-selector").click();
  await expect(app.getByRole("option")).toHaveText([
    "English",
    "简体中文",
    "繁體中文",
    "Français",
    "Deutsch",
    "日本語",
    "한국어",
    "русский",
  ]);
});

test("a stored language is read with its quotes removed", async ({ app }) => {
  await ready(app);
  await app.evaluate(() =>
    localStorage.setItem("brevalo-language", JSON.stringify("zh_TW")),
  );
  await reload(app);
  await app.getByTestId("sidebar-expand").click();
  await expect(app.getByTestId("nav-settings")).toHaveText(
    texts("zh_TW").settings,
  );
  await expect(app.getByTestId("nav-home")).toHaveText(
    texts("zh_TW").conversion,
  );
});

test("a language whose texts cannot be fetched leaves English", async ({
  app,
}) => {
  await ready(app);
  await app.evaluate(() => localStorage.setItem("brevalo-language", '"xx"'));
  await reload(app);
  await app.getByTestId("sidebar-expand").click();
  await expect(app.getByTestId("nav-analytics")).toHaveText("Analytics");
});

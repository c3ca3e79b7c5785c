// @vitest-environment jsdom
import fs from "node:fs";
import path from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const LOCALES = path.resolve(__dirname, "../../public/locales");

/** Serves /locales/<code>/translation.json from the real files; records what was asked. */
function serveLocales(missing: string[] = []) {
  const requested: string[] = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (input: RequestInfo | URL) => {
      const url = String(input);
      requested.push(url);
      const match = /^\/locales\/([^/]+)\/translation\.json$/.exec(url);
      const file = match && path.join(LOCALES, match[1], "translation.json");
      if (!file || missing.includes(match[1]) || !fs.existsSync(file)) {
        return new Response("not found", { status: 404 });
      }
      return new Response(fs.readFileSync(file, "utf8"), { status: 200 });
    }),
  );
  return requested;
}

async function start() {
  vi.resetModules();
  const module = await import("./index");
  await module.initI18n();
  return module;
}

describe("localisation", () => {
  beforeEach(() => localStorage.clear());
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it("starts in English when nothing is stored", async () => {
    const requested = serveLocales();
    const { default: i18n } = await start();
    expect(i18n.language).toBe("en");
    expect(i18n.t("checkVersion")).toBe("Check Version");
    expect(requested).toEqual(["/locales/en/translation.json"]);
  });

  it("selects the stored language with its JSON quotes removed, fetching only its own file", async () => {
    localStorage.setItem("brevalo-language", JSON.stringify("zh_CN"));
    const requested = serveLocales();
    const { default: i18n } = await start();
    expect(i18n.language).toBe("zh_CN");
    expect(i18n.t("settings")).toBe("设置");
    expect(document.documentElement.lang).toBe("zh-CN");
    expect(requested.sort()).toEqual([
      "/locales/en/translation.json",
      "/locales/zh_CN/translation.json",
    ]);
  });

  it("fills the count without escaping and shows unknown keys as written", async () => {
    localStorage.setItem("brevalo-language", '"ko"');
    serveLocales();
    const { default: i18n } = await start();
    expect(i18n.t("total", { count: 3 })).toBe("총 3개 파일");
    expect(i18n.t("total", { count: "<b>" })).toBe("총 <b>개 파일");
    expect(i18n.t("ID")).toBe("ID");
    expect(i18n.t("WebP")).toBe("WebP");
  });

  it("falls back to English for a key the language lacks", async () => {
    localStorage.setItem("brevalo-language", '"de"');
    serveLocales();
    const { default: i18n } = await start();
    i18n.removeResourceBundle("de", "translation");
    i18n.addResourceBundle("de", "translation", { settings: "Einstellungen" });
    expect(i18n.t("settings")).toBe("Einstellungen");
    expect(i18n.t("analytics")).toBe("Analytics");
  });

  it("stays in English when the stored language's file cannot be fetched", async () => {
    localStorage.setItem("brevalo-language", '"fr"');
    serveLocales(["fr"]);
    vi.spyOn(console, "warn").mockImplementation(() => {});
    vi.spyOn(console, "error").mockImplementation(() => {});
    const { default: i18n } = await start();
    expect(i18n.t("conversion")).toBe("Conversion");
    expect(i18n.t("statistics")).toBe("Statistics");
  });

  it("switches the language at once and stores it as a JSON string", async () => {
    serveLocales();
    const { default: i18n, switchLanguage } = await start();
    await switchLanguage("ja");
    expect(i18n.t("analytics")).toBe("分析");
    expect(localStorage.getItem("brevalo-language")).toBe('"ja"');
  });
});

import fs from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { LOCALE_CODES } from "./languages";

const LOCALES = path.resolve(__dirname, "../../public/locales");
const SOURCES = path.resolve(__dirname, "..");

function readLocale(code: string): Record<string, unknown> {
  return JSON.parse(
    fs.readFileSync(path.join(LOCALES, code, "translation.json"), "utf8"),
  );
}

function sourceFiles(dir: string): string[] {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) return sourceFiles(full);
    return /\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name)
      ? [full]
      : [];
  });
}

describe("locale files", () => {
  const english = readLocale("en");
  const keys = Object.keys(english);

  it("holds exactly the nine languages", () => {
    expect(fs.readdirSync(LOCALES).sort()).toEqual([...LOCALE_CODES].sort());
  });

  it("keeps the 116 original keys first, newer keys after them", () => {
    expect(keys.length).toBeGreaterThanOrEqual(116);
    expect(keys[0]).toBe("title");
    expect(keys[115]).toBe("needlibvips");
  });

  it.each(LOCALE_CODES)(
    "%s has the English keys in the same order, each with a text",
    (code) => {
      const locale = readLocale(code);
      expect(Object.keys(locale)).toEqual(keys);
      for (const [key, text] of Object.entries(locale)) {
        expect(typeof text, `${code}.${key}`).toBe("string");
        expect((text as string).trim(), `${code}.${key}`).not.toBe("");
      }
    },
  );

  it.each(LOCALE_CODES)(
    "%s names the product and keeps the count in the total",
    (code) => {
      const locale = readLocale(code);
      expect(locale.title).toBe("Brevalo");
      expect(locale.total).toContain("{{count}}");
    },
  );

  it.each(LOCALE_CODES)(
    "%s gives the engine's usual path on Linux and on macOS",
    (code) => {
      const locale = readLocale(code);
      expect(locale.libvipsTipLinux).toContain("/usr/bin/vips");
      expect(locale.libvipsTip).toContain("/opt/homebrew/bin/vips");
    },
  );

  it.each(LOCALE_CODES.filter((code) => code !== "en"))(
    "%s is translated, not a copy of English",
    (code) => {
      const locale = readLocale(code);
      const same = keys.filter((key) => locale[key] === english[key]);
      // Product and technical names may stay as they are, but only a few.
      expect(same.length, same.join(", ")).toBeLessThan(12);
    },
  );

  it("has an English text for every key the pages look up", () => {
    const used = new Set<string>();
    for (const file of sourceFiles(SOURCES)) {
      const text = fs.readFileSync(file, "utf8");
      for (const match of text.matchAll(/\bt\(\s*["']([A-Za-z]+)["']/g))
        used.add(match[1]);
      for (const match of text.matchAll(/titleKey:\s*["']([A-Za-z]+)["']/g))
        used.add(match[1]);
    }
    expect(used.size).toBeGreaterThan(10);
    expect([...used].filter((key) => !(key in english))).toEqual([]);
  });
});

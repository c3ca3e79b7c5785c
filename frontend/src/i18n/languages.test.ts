import { readdirSync } from "node:fs";
import { describe, expect, it } from "vitest";
import {
  LOCALE_CODES,
  OFFERED_LANGUAGES,
  parseStoredLanguage,
} from "./languages";

describe("parseStoredLanguage", () => {
  it.each([
    ['"ko"', "ko"],
    ["ko", "ko"],
    ['"zh_TW"', "zh_TW"],
    ['""', "en"],
    ["", "en"],
    [null, "en"],
  ])("reads %j as %s", (stored, code) => {
    expect(parseStoredLanguage(stored)).toBe(code);
  });
});

describe("OFFERED_LANGUAGES", () => {
  it("offers eight languages in order, without zh_HK", () => {
    expect(OFFERED_LANGUAGES.map((l) => l.code)).toEqual([
      "en",
      "zh_CN",
      "zh_TW",
      "fr",
      "de",
      "ja",
      "ko",
      "ru",
    ]);
  });

  it("names a locale file for every code and offers each but zh_HK", () => {
    const shipped = readdirSync(
      new URL("../../public/locales", import.meta.url),
      { withFileTypes: true },
    )
      .filter((entry) => entry.isDirectory())
      .map((entry) => entry.name)
      .sort();
    expect([...LOCALE_CODES].sort()).toEqual(shipped);
    expect(OFFERED_LANGUAGES.map((l) => l.code).sort()).toEqual(
      shipped.filter((code) => code !== "zh_HK"),
    );
  });
});

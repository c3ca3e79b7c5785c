import { describe, expect, it } from "vitest";
import { OFFERED_LANGUAGES, parseStoredLanguage } from "./languages";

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
});

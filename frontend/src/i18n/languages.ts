import { LANGUAGE_KEY, readStorage, writeStorage } from "../storage";

/** Every language with a locale file under /locales/<code>/translation.json. */
export const LOCALE_CODES = [
  "de",
  "en",
  "fr",
  "ja",
  "ko",
  "ru",
  "zh_CN",
  "zh_HK",
  "zh_TW",
] as const;

export const FALLBACK_LANGUAGE = "en";

/**
 * The languages offered by the language selector, in the order shown, each
 * under its own name. "zh_HK" has a locale file but is not offered.
 */
export const OFFERED_LANGUAGES: ReadonlyArray<{ code: string; label: string }> =
  [
    { code: "en", label: "English" },
    { code: "zh_CN", label: "简体中文" },
    { code: "zh_TW", label: "繁體中文" },
    { code: "fr", label: "Français" },
    { code: "de", label: "Deutsch" },
    { code: "ja", label: "日本語" },
    { code: "ko", label: "한국어" },
    { code: "ru", label: "русский" },
  ];

/**
 * Turns the stored value into a language code: every double quote is removed
 * (the selector stores a JSON string); nothing stored gives English.
 */
export function parseStoredLanguage(raw: string | null): string {
  const code = (raw ?? "").replaceAll('"', "").trim();
  return code || FALLBACK_LANGUAGE;
}

/** The language stored under "brevalo-language", or "en". */
export function readStoredLanguage(): string {
  return parseStoredLanguage(readStorage(LANGUAGE_KEY));
}

/** Stores the language as a JSON string, quotes included. */
export function storeLanguage(code: string): void {
  writeStorage(LANGUAGE_KEY, JSON.stringify(code));
}

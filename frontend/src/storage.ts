/**
 * The web view's local storage, as the pages use it. Only two keys are ever
 * written: the interface language and the theme. Access goes through these
 * helpers because storage can be unavailable (a locked-down web view throws
 * on access); the pages then run with their defaults.
 */

/** The interface language, stored as a JSON string (with its quotes). */
export const LANGUAGE_KEY = "brevalo-language";
/** The theme name, "light" or "dark", stored as plain text. */
export const THEME_KEY = "theme";

export function readStorage(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeStorage(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch (err) {
    console.error(`cannot store ${key}:`, err);
  }
}

import { makeAutoObservable } from "mobx";
import { THEME_KEY, readStorage, writeStorage } from "../storage";

export type ThemeName = "light" | "dark";

/** The stored theme; anything but "light" (nothing stored included) is dark. */
export function readStoredTheme(): ThemeName {
  return readStorage(THEME_KEY) === "light" ? "light" : "dark";
}

/** Puts the theme's name as the only theme class on the root element. */
export function applyThemeClass(
  theme: ThemeName,
  root: HTMLElement = document.documentElement,
): void {
  root.classList.remove(theme === "light" ? "dark" : "light");
  root.classList.add(theme);
  root.style.colorScheme = theme;
}

/**
 * The current theme of the document, part of the root store. The sidebar's
 * theme button and the theme cards both change it. Every change is stored
 * under "theme" and applied to the root element at once.
 */
export class ThemeStore {
  theme: ThemeName;

  constructor() {
    this.theme = readStoredTheme();
    makeAutoObservable(this);
  }

  setTheme(theme: ThemeName): void {
    this.theme = theme;
    writeStorage(THEME_KEY, theme);
    applyThemeClass(theme);
  }

  toggle(): void {
    this.setTheme(this.theme === "light" ? "dark" : "light");
  }
}

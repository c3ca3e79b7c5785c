/**
 * The main page as static markup, rendered at build time by the real
 * components (scripts/prerender.mjs). The document shows it until its script
 * has mounted the live page over it; it is what that first render draws: an
 * empty file list with the settings not yet loaded.
 */
import i18n from "i18next";
import { runInAction } from "mobx";
import { initReactI18next } from "react-i18next";
import { renderToString } from "react-dom/server";
import { StaticRouter } from "react-router-dom";
import { AppProviders, AppRoutes } from "../App";
import { FALLBACK_LANGUAGE } from "../i18n/languages";
import { RootStore } from "../stores/RootStore";
import type { ThemeName } from "../theme/themeStore";

export type Texts = Record<string, unknown>;

let started: Promise<unknown> | null = null;

/**
 * The markup of the main page ("/") in `language`, whose texts are
 * `texts`, with English (`fallback`) filling in the missing ones, in
 * `theme`. Renders one language at a time: the texts live in the shared
 * localisation.
 */
export async function renderMainPage(
  language: string,
  texts: Texts,
  fallback: Texts,
  theme: ThemeName = "dark",
): Promise<string> {
  started ??= i18n.use(initReactI18next).init({
    lng: FALLBACK_LANGUAGE,
    fallbackLng: FALLBACK_LANGUAGE,
    resources: {},
    interpolation: { escapeValue: false },
    react: { useSuspense: false },
  });
  await started;
  i18n.addResourceBundle(FALLBACK_LANGUAGE, "translation", fallback, true, true);
  i18n.addResourceBundle(language, "translation", texts, true, true);
  await i18n.changeLanguage(language);
  const store = new RootStore();
  runInAction(() => (store.themeStore.theme = theme));
  return renderToString(
    <AppProviders store={store}>
      <StaticRouter location="/">
        <AppRoutes />
      </StaticRouter>
    </AppProviders>,
  );
}

import i18n from "i18next";
import HttpBackend from "i18next-http-backend";
import { initReactI18next } from "react-i18next";
import {
  FALLBACK_LANGUAGE,
  readStoredLanguage,
  storeLanguage,
} from "./languages";
import { startLocalisation } from "./ready";

/** Where a language's texts are fetched from, the first time it is used. */
export const LOAD_PATH = "/locales/{{lng}}/{{ns}}.json";

/**
 * Starts localisation in the stored language with English as fall-back;
 * the files of both are fetched at the same time. Resolves once the texts
 * are in (or their fetch failed, in which case the fall-back fills in);
 * never rejects.
 */
export function initI18n(): Promise<void> {
  return startLocalisation(start());
}

async function start(): Promise<void> {
  try {
    await i18n
      .use(HttpBackend)
      .use(initReactI18next)
      .init({
        lng: readStoredLanguage(),
        fallbackLng: FALLBACK_LANGUAGE,
        ns: ["translation"],
        defaultNS: "translation",
        // Codes such as "zh_CN" are whole: never fetch a "zh" file.
        load: "currentOnly",
        backend: { loadPath: LOAD_PATH },
        interpolation: { escapeValue: false },
        react: { useSuspense: false },
      });
  } catch (err) {
    console.error("localisation failed to start:", err);
  }
  syncDocumentLanguage(i18n.language);
  i18n.on("languageChanged", syncDocumentLanguage);
}

/** Stores the choice and switches every text on the page, without a reload. */
export async function switchLanguage(code: string): Promise<void> {
  storeLanguage(code);
  await i18n.changeLanguage(code);
}

function syncDocumentLanguage(code: string | undefined): void {
  if (code) document.documentElement.lang = code.replace("_", "-");
}

export default i18n;

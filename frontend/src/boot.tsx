/**
 * The page's code proper: the stores, localisation and the live page, which
 * takes over the root from the copy drawn at build time.
 */
import { StrictMode } from "react";
import { createRoot, hydrateRoot } from "react-dom/client";
import { App } from "./App";
import type { AppConfig } from "./bridge";
import { initI18n } from "./i18n";
import { Mounted } from "./prerender/mounted";
import { RootStore } from "./stores/RootStore";
import { applyThemeClass } from "./theme/themeStore";

/**
 * Loads the texts and the settings (`settings`: the answer to a request
 * already made), then draws the live page.
 */
export async function start(settings?: Promise<AppConfig>): Promise<void> {
  // The texts and the settings load side by side; the views wait for both.
  const localisation = initI18n();
  const store = new RootStore({ settings });
  applyThemeClass(store.themeStore.theme);
  await localisation;
  // On the main page the root shows the page drawn at build time: the live
  // page takes it over (it draws the same markup); elsewhere it is empty.
  const root = document.getElementById("root")!;
  const page = (
    <StrictMode>
      <Mounted root={root}>
        <App store={store} />
      </Mounted>
    </StrictMode>
  );
  if (root.firstElementChild) {
    hydrateRoot(root, page);
  } else {
    createRoot(root).render(page);
  }
}


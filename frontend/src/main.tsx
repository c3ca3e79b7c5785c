import "@fontsource/inter/400.css";
import "@fontsource/inter/500.css";
import "@fontsource/inter/600.css";
import "@fontsource/inter/700.css";
import "@fontsource/fira-code/400.css";
import "@mantine/core/styles.css";
import "@mantine/notifications/styles.css";
import "./styles/global.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App";
import { initI18n } from "./i18n";
import { RootStore } from "./stores/RootStore";
import { applyThemeClass } from "./theme/themeStore";

async function start(): Promise<void> {
  // The texts and the settings load side by side; the views wait for both.
  const localisation = initI18n();
  const store = new RootStore();
  applyThemeClass(store.themeStore.theme);
  await localisation;
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <App store={store} />
    </StrictMode>,
  );
}

void start();

import "@fontsource/inter/400.css";
import "@fontsource/inter/500.css";
import "@fontsource/inter/600.css";
import "@fontsource/inter/700.css";
import "@fontsource/fira-code/400.css";
import "@mantine/core/styles.css";
import "@mantine/charts/styles.css";
import "@mantine/notifications/styles.css";
import "./styles/global.css";
import { Config, type AppConfig } from "./bridge";

/**
 * The document may show the main page drawn at build time (an inert copy in
 * the root). It is painted before the page's code runs: that code loads
 * beside it and runs from the first task after the first frame. Without a
 * copy, or where no frames come (a hidden page), it runs at once.
 */
const FRAME_WAIT_MS = 250;

// The settings are asked for at once, beside the first paint and the loading
// of the code; the settings store takes the answer (or the failure).
const settings: Promise<AppConfig> = Config.GetAppConfig();
settings.catch(() => {});

function start(): void {
  void import("./boot").then((boot) => boot.start(settings));
}

function afterFirstFrame(run: () => void): void {
  let started = false;
  const once = () => {
    if (started) return;
    started = true;
    run();
  };
  // A task queued from an animation frame runs after that frame's paint.
  requestAnimationFrame(() => setTimeout(once, 0));
  setTimeout(once, FRAME_WAIT_MS);
}

const copy = document.getElementById("root")?.firstElementChild;
if (copy && document.visibilityState !== "hidden") {
  afterFirstFrame(start);
} else {
  start();
}

/**
 * The pages' access to the backend and the shell. The same functions work in
 * the desktop window (through the runtime the shell injects) and under
 * brevalo-serve (fetch and an event stream); which one is found at run time.
 *
 * A call resolves with the operation's result (null when it has none) and
 * rejects with a text: the operation's failure, or the bridge's own refusal
 * (unknown name, wrong number or type of arguments).
 */
import { desktopRuntime, desktopTransport } from "./desktop";
import { httpTransport } from "./http";
import type { Transport } from "./transport";
import type {
  AppConfig,
  LastRun,
  RunHistory,
  Stats,
  UndoReport,
} from "./types";

export type * from "./types";

let chosen: Transport | null = null;

function transport(): Transport {
  if (chosen) return chosen;
  const runtime = desktopRuntime();
  if (runtime) {
    chosen = desktopTransport(runtime);
  } else {
    const token =
      typeof location !== "undefined"
        ? new URLSearchParams(location.search).get("token")
        : null;
    chosen = httpTransport({
      fetch: (...args) => fetch(...args),
      EventSource: typeof EventSource !== "undefined" ? EventSource : undefined,
      token,
    });
  }
  return chosen;
}

let answered = false;

/** Marks (User Timing) when the page's first call is answered, for start-up traces. */
function markFirstAnswer(): void {
  if (answered) return;
  answered = true;
  if (typeof performance !== "undefined" && performance.mark) {
    performance.mark("brevalo:first-answer");
  }
}

export function call<T = unknown>(
  name: string,
  ...args: unknown[]
): Promise<T> {
  const answer = transport().call(name, args) as Promise<T>;
  if (!answered) answer.then(markFirstAnswer, markFirstAnswer);
  return answer;
}

/** Subscribes to an event; maxCount limits the deliveries (default: none). */
export function EventsOn(
  name: string,
  handler: (data: any) => void,
  maxCount = -1,
): () => void {
  return transport().on(name, handler, maxCount);
}

/**
 * Registers the one handler for files dropped on the window. With
 * useDropTarget, only drops onto elements whose style has
 * `--brevalo-drop-target: drop` are delivered.
 */
export function OnFileDrop(
  handler: (x: number, y: number, paths: string[]) => void,
  useDropTarget: boolean,
): void {
  transport().onFileDrop(handler, useDropTarget);
}

export const Quit = (): void => transport().quit();
export const WindowMinimise = (): void => transport().minimise();
export const WindowMaximise = (): void => transport().maximise();
export const WindowToggleMaximise = (): void => transport().toggleMaximise();
export const WindowIsMaximised = (): Promise<boolean> =>
  transport().isMaximised();
export const WindowFullscreen = (): void => transport().fullscreen();
export const WindowUnfullscreen = (): void => transport().unfullscreen();
export const WindowIsFullscreen = (): Promise<boolean> =>
  transport().isFullscreen();
/** Opens a web address or a local path with the system's default handler. */
export const BrowserOpenURL = (url: string): void => transport().openURL(url);

export const Config = {
  GetAppConfig: () => call<AppConfig>("config.Config.GetAppConfig"),
  SetConfig: (json: string) => call<null>("config.Config.SetConfig", json),
  RestoreDefaults: () => call<null>("config.Config.RestoreDefaults"),
  GetVersion: () => call<string>("config.Config.GetVersion"),
  GetDefaultOutDir: () => call<string>("config.Config.GetDefaultOutDir"),
  /** The settings with the plan at `index` the only active one and its values applied. */
  SwitchPlan: (settings: AppConfig, index: number) =>
    call<AppConfig>("config.Config.SwitchPlan", settings, index),
  SetOutDir: () => call<string>("config.Config.SetOutDir"),
  SetLibvipsCmdPath: () => call<string>("config.Config.SetLibvipsCmdPath"),
  GetOpenMultipleFilesDialog: () =>
    call<string[] | null>("config.Config.GetOpenMultipleFilesDialog"),
  CheckVersion: () => call<string>("config.Config.CheckVersion"),
};

export const FileManager = {
  HandleFile: (json: string) =>
    call<null>("image.FileManager.HandleFile", json),
  Convert: () => call<object[] | null>("image.FileManager.Convert"),
  Cancel: () => call<null>("image.FileManager.Cancel"),
  OpenFile: (path: string) => call<null>("image.FileManager.OpenFile", path),
  /** Accepted image files below a folder, in path order (none for a file). */
  ListFolderImages: (folder: string) =>
    call<{ files: string[] | null; total: number }>(
      "image.FileManager.ListFolderImages",
      folder,
    ),
  /** The sources the last run replaced that an undo can put back. */
  LastRun: () => call<LastRun>("image.FileManager.LastRun"),
  /** Puts them back; says which it could not. */
  UndoLastRun: () => call<UndoReport>("image.FileManager.UndoLastRun"),
  /** The clipboard's image as a new file in the folder of pasted images. */
  PasteImage: () => call<string>("image.FileManager.PasteImage"),
  /** Puts the output at `path` on the clipboard. */
  CopyResult: (path: string) =>
    call<null>("image.FileManager.CopyResult", path),
};

export const Libvips = {
  CheckVipsVersion: () => call<string>("libvips.Libvips.CheckVipsVersion"),
};

export const App = {
  GOOS: () => call<string>("main.App.GOOS"),
  /** The platform and the desktop's button layout (GTK's form). */
  WindowControls: () =>
    call<{ os: string; layout: string }>("main.App.WindowControls"),
};

export const Stat = {
  GetStats: () => call<Stats>("stat.Stat.GetStats"),
  GetHistory: () => call<RunHistory>("stat.Stat.GetHistory"),
};

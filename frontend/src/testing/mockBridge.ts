/**
 * An in-memory stand-in for the shell's bridge, with the same exports. Used
 * to look at the pages in a plain browser (`vite --mode mock`) while no
 * backend runs; tests mock the bridge module themselves.
 */
type Handler = (data: any) => void;

const handlers = new Map<string, Set<Handler>>();
let maximised = false;

const settings = {
  quality: 80,
  target: "webp",
  libvipscmdpath: "",
  plans: null,
} as Record<string, unknown>;
const scenario = (globalThis as any).__BREVALO_MOCK__ ?? {};

export type AppConfig = Record<string, any>;

export function call<T = unknown>(
  name: string,
  ...args: unknown[]
): Promise<T> {
  console.info("mock bridge call", name, args);
  return Promise.reject(`mock bridge: ${name} is not bound`);
}

export function EventsOn(
  name: string,
  handler: Handler,
  _maxCount?: number,
): () => void {
  const set = handlers.get(name) ?? new Set();
  set.add(handler);
  handlers.set(name, set);
  return () => set.delete(handler);
}

export function OnFileDrop(
  _handler: (x: number, y: number, paths: string[]) => void,
  _useDropTarget: boolean,
) {}
export function Quit() {
  console.info("mock bridge: quit");
}
export function WindowMinimise() {
  console.info("mock bridge: minimise");
}
export function WindowMaximise() {
  maximised = true;
}
export function WindowToggleMaximise() {
  maximised = !maximised;
}
export async function WindowIsMaximised() {
  return maximised;
}
export function WindowFullscreen() {}
export function WindowUnfullscreen() {}
export async function WindowIsFullscreen() {
  return false;
}
export function BrowserOpenURL(url: string) {
  console.info("mock bridge: open", url);
}

export const Config = {
  GetAppConfig: async () => ({ ...settings }),
  SetConfig: async (json: string) => {
    Object.assign(settings, JSON.parse(json));
    return null;
  },
  RestoreDefaults: async () => null,
  GetVersion: async () => "1.1.9",
  GetDefaultOutDir: async () => "/home/user/Brevalo",
  // Without a backend the plan's values are not written into the record:
  // only which plan is active changes.
  SwitchPlan: async (config: AppConfig, index: number) => ({
    ...config,
    plans: ((config.plans ?? []) as AppConfig[]).map((p, i) => ({
      ...p,
      enable: i === index,
    })),
  }),
  SetOutDir: async () => "/home/user/Brevalo",
  SetLibvipsCmdPath: async () => "",
  GetOpenMultipleFilesDialog: async () => null,
  CheckVersion: async () => scenario.update ?? "",
};
export const FileManager = {
  HandleFile: async () => null,
  Convert: async () => null,
  Cancel: async () => null,
  OpenFile: async () => null,
  ListFolderImages: async () => ({ files: null, total: 0 }),
};
export const Libvips = { CheckVipsVersion: async () => "" };
export const App = { GOOS: async () => "linux" };
export const Stat = {
  GetStats: async () =>
    scenario.stats ?? {
      byteCount: 18_874_368,
      imageCount: 42,
      timeCount: 12_500,
    },
  GetHistory: async () => scenario.history ?? { runs: [] },
};

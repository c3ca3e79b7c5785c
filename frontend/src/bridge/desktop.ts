import { CallQueue } from "./calls";
import { Listeners } from "./listeners";
import { errorText, type DropHandler, type Transport } from "./transport";

/** What the shell delivers to the page through the runtime. */
export type RuntimeReceiver = {
  settle(id: unknown, ok: boolean, value: unknown): void;
  emit(name: string, data: unknown): void;
  drop(x: number, y: number, paths: string[], onTarget: boolean): void;
  launchFiles(paths: string[]): void;
};

/**
 * The runtime the desktop shell injects before any page script runs
 * (src/shell/runtime/runtime.js): it only carries messages, to the window
 * and back.
 */
export type DesktopRuntime = {
  post(message: object): void;
  connect(receiver: RuntimeReceiver): void;
};

/** The injected runtime, when the pages run in the desktop window. */
export function desktopRuntime(): DesktopRuntime | undefined {
  if (typeof window === "undefined") return undefined;
  return (window as unknown as { __brevalo?: DesktopRuntime }).__brevalo;
}

type Waiting = {
  resolve: (value: unknown) => void;
  reject: (e: string) => void;
};

/**
 * The bridge over the window's message channel. A call is
 * {kind: "call", id, name, args}; the calls of one batch go as one
 * {kind: "batch", calls: [...]} message, each with its own id; the shell
 * answers each id with _settle. Window operations are {kind: "window", op},
 * questions {kind: "query", id, op}.
 */
export function desktopTransport(runtime: DesktopRuntime): Transport {
  const listeners = new Listeners();
  const pending = new Map<number, Waiting>();
  let nextId = 1;
  const track = (waiting: Waiting): number => {
    const id = nextId++;
    pending.set(id, waiting);
    return id;
  };
  const calls = new CallQueue((batch) => {
    const messages = batch.map((c) => ({
      kind: "call",
      id: track(c),
      name: String(c.name),
      args: c.args,
    }));
    runtime.post(
      messages.length === 1 ? messages[0] : { kind: "batch", calls: messages },
    );
  });
  const ask = (op: string): Promise<boolean> =>
    new Promise((resolve, reject) => {
      const id = track({ resolve: (v) => resolve(!!v), reject });
      runtime.post({ kind: "query", id, op });
    });
  const windowOp = (op: string) => runtime.post({ kind: "window", op });

  let dropHandler: DropHandler | null = null;
  let dropOnTargetsOnly = false;
  // Files the program was started with wait for the first handler.
  const launched: string[][] = [];

  runtime.connect({
    settle(id, ok, value) {
      const waiting = typeof id === "number" ? pending.get(id) : undefined;
      if (!waiting) return;
      pending.delete(id as number);
      if (ok) waiting.resolve(value);
      else waiting.reject(errorText(value));
    },
    emit: (name, data) => listeners.dispatch(name, data),
    drop(x, y, paths, onTarget) {
      if (!dropHandler || (dropOnTargetsOnly && !onTarget)) return;
      dropHandler(x, y, paths);
    },
    launchFiles(paths) {
      if (dropHandler) dropHandler(0, 0, paths);
      else launched.push(paths);
    },
  });

  return {
    call: (name, args) => calls.call(name, args),
    on: (name, handler, maxCount) => listeners.add(name, handler, maxCount),
    onFileDrop(handler, useDropTarget) {
      dropHandler = typeof handler === "function" ? handler : null;
      dropOnTargetsOnly = !!useDropTarget;
      if (dropHandler) {
        for (const paths of launched.splice(0)) dropHandler(0, 0, paths);
      }
    },
    quit: () => windowOp("quit"),
    minimise: () => windowOp("minimise"),
    maximise: () => windowOp("maximise"),
    toggleMaximise: () => windowOp("toggleMaximise"),
    isMaximised: () => ask("isMaximised"),
    fullscreen: () => windowOp("fullscreen"),
    unfullscreen: () => windowOp("unfullscreen"),
    isFullscreen: () => ask("isFullscreen"),
    openURL: (url) => runtime.post({ kind: "openURL", url: String(url) }),
  };
}

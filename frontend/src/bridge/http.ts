import { Listeners } from "./listeners";
import { errorText, type Transport } from "./transport";

/**
 * The bridge over brevalo-serve: calls are POST /__bridge/call, events come
 * from the event stream GET /__bridge/events, and the shell's own operations
 * that make sense for a browser tab go to POST /__bridge/shell. The server
 * sets its token as a cookie when the page is first opened with ?token=;
 * a token still in the address is sent as a header too.
 */
export type HttpEnvironment = {
  fetch: typeof fetch;
  EventSource?: typeof EventSource;
  /** The access token, when the page address carries one. */
  token?: string | null;
  /** How long a call waits for the event stream to open, in ms. */
  streamWait?: number;
};

export function httpTransport(env: HttpEnvironment): Transport {
  const listeners = new Listeners();
  const streamNames = new Set<string>();
  let stream: EventSource | null = null;
  // Calls wait for the event stream to open, so an event that a call causes
  // reaches handlers subscribed before the call.
  let streamOpen: Promise<void> = Promise.resolve();

  const headers = (): Record<string, string> => {
    const h: Record<string, string> = { "Content-Type": "application/json" };
    if (env.token) h["X-Brevalo-Token"] = env.token;
    return h;
  };

  const post = async (path: string, body: unknown): Promise<unknown> => {
    let response: Response;
    try {
      response = await env.fetch(path, {
        method: "POST",
        headers: headers(),
        body: JSON.stringify(body),
        credentials: "same-origin",
      });
    } catch (error) {
      throw errorText(error);
    }
    let answer: { result?: unknown; error?: unknown } | null = null;
    try {
      answer = await response.json();
    } catch {
      answer = null;
    }
    if (answer && typeof answer.error === "string") throw answer.error;
    if (!response.ok || !answer) {
      throw `the backend answered ${response.status} ${response.statusText}`.trim();
    }
    return answer.result ?? null;
  };

  const openStream = (): EventSource | null => {
    if (stream || !env.EventSource) return stream;
    const query = env.token ? `?token=${encodeURIComponent(env.token)}` : "";
    const source = new env.EventSource(`/__bridge/events${query}`);
    stream = source;
    streamOpen = new Promise<void>((resolve) => {
      source.addEventListener("open", () => resolve());
      source.addEventListener("error", () => resolve());
      setTimeout(resolve, env.streamWait ?? 3000);
    });
    return source;
  };

  const shell = (op: string, extra: Record<string, unknown> = {}) => {
    post("/__bridge/shell", { op, ...extra }).catch((error) =>
      console.error(`shell operation ${op} failed:`, error),
    );
  };

  return {
    async call(name, args) {
      await streamOpen;
      return post("/__bridge/call", { name, args });
    },
    on(name, handler, maxCount) {
      const source = openStream();
      if (source && !streamNames.has(name)) {
        streamNames.add(name);
        source.addEventListener(name, (event) => {
          let data: unknown = null;
          try {
            data = JSON.parse((event as MessageEvent<string>).data);
          } catch {
            return;
          }
          listeners.dispatch(name, data);
        });
      }
      return listeners.add(name, handler, maxCount);
    },
    // A browser gives pages no paths of dropped files.
    onFileDrop() {},
    quit: () => shell("quit"),
    openURL: (url) => shell("openURL", { url }),
    // A browser tab has no window of its own to minimise or maximise.
    minimise() {},
    maximise() {},
    toggleMaximise() {},
    isMaximised: async () => false,
    fullscreen() {
      document.documentElement.requestFullscreen?.().catch(() => {});
    },
    unfullscreen() {
      if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    },
    isFullscreen: async () => !!document.fullscreenElement,
  };
}

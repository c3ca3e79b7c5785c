import { CallQueue, nextTask, type QueuedCall } from "./calls";
import { Listeners } from "./listeners";
import { errorText, type Transport } from "./transport";

/**
 * The bridge over brevalo-serve: calls are POST /__bridge/call, events come
 * from the event stream GET /__bridge/events, and the shell's own operations
 * that make sense for a browser tab go to POST /__bridge/shell. The server
 * sets its token as a cookie when the page is first opened with ?token=;
 * a token still in the address is sent as a header too.
 *
 * Calls made in one task travel together, sent at the start of the next:
 * one call as POST /__bridge/call, several as one POST /__bridge/batch,
 * whose answer streams one line per call as each finishes, so a slow call
 * never holds back the answers of quick ones.
 */
export type HttpEnvironment = {
  fetch: typeof fetch;
  EventSource?: typeof EventSource;
  /** The access token, when the page address carries one. */
  token?: string | null;
  /** How long a call waits for the event stream to open, in ms. */
  streamWait?: number;
};

/** Calls encoded per task while a batch's body is built. */
const BODY_SLICE = 250;

/**
 * The body of POST /__bridge/batch, {"calls": [{name, args}, ...]}. A batch
 * of one slice is plain text. A larger one is built a slice per task:
 * thousands of calls encoded and handed to fetch in one go keep the page
 * from drawing for longer than a frame should take. Each slice becomes a
 * blob at once, so fetch takes the parts without copying a string of the
 * whole batch (a blob's bytes are not shown to the browser's debugging
 * protocol, which is why small batches stay text).
 */
async function batchBody(calls: readonly QueuedCall[]): Promise<BodyInit> {
  const encode = (slice: readonly QueuedCall[]) =>
    slice.map(({ name, args }) => JSON.stringify({ name, args })).join(",");
  if (calls.length <= BODY_SLICE) return `{"calls":[${encode(calls)}]}`;
  const parts: BlobPart[] = ['{"calls":['];
  for (let start = 0; start < calls.length; start += BODY_SLICE) {
    if (start > 0) await nextTask();
    const slice = encode(calls.slice(start, start + BODY_SLICE));
    parts.push(new Blob([start > 0 ? "," : "", slice]));
  }
  parts.push("]}");
  return new Blob(parts, { type: "application/json" });
}

/** Calls fn with each line of a streamed text body as it arrives. */
async function eachLine(
  response: Response,
  fn: (line: string) => void,
): Promise<void> {
  const reader = response.body?.getReader();
  if (!reader) {
    (await response.text()).split("\n").forEach((l) => l && fn(l));
    return;
  }
  const decoder = new TextDecoder();
  let rest = "";
  for (;;) {
    const { done, value } = await reader.read();
    rest += decoder.decode(value, { stream: !done });
    const lines = rest.split("\n");
    rest = lines.pop() ?? "";
    for (const line of lines) if (line) fn(line);
    if (done) break;
  }
  if (rest) fn(rest);
}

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

  /** Posts a body already encoded. */
  const send = async (path: string, body: BodyInit): Promise<Response> => {
    try {
      return await env.fetch(path, {
        method: "POST",
        headers: headers(),
        body,
        credentials: "same-origin",
      });
    } catch (error) {
      throw errorText(error);
    }
  };

  const post = async (path: string, body: unknown): Promise<unknown> => {
    const response = await send(path, JSON.stringify(body));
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

  /** Sends calls as one batch and settles each as its line arrives. */
  const postBatch = async (calls: QueuedCall[]): Promise<void> => {
    const settled = new Array<boolean>(calls.length).fill(false);
    const settle = (
      index: number,
      answer: { result?: unknown; error?: unknown },
    ) => {
      if (settled[index]) return;
      settled[index] = true;
      if (typeof answer.error === "string") calls[index].reject(answer.error);
      else calls[index].resolve(answer.result ?? null);
    };
    let failure = "the backend gave no answer";
    try {
      const response = await send("/__bridge/batch", await batchBody(calls));
      if (!response.ok) {
        // The whole batch was refused: every call fails with its reason.
        const answer = await response.json().catch(() => null);
        failure =
          typeof answer?.error === "string"
            ? answer.error
            : `the backend answered ${response.status} ${response.statusText}`.trim();
      } else {
        await eachLine(response, (line) => {
          const answer = JSON.parse(line);
          if (Number.isInteger(answer?.index) && answer.index < calls.length)
            settle(answer.index, answer);
        });
      }
    } catch (error) {
      failure = errorText(error);
    }
    calls.forEach((_, i) => settle(i, { error: failure }));
  };

  // A lone call as /__bridge/call, several as one streamed batch.
  const calls = new CallQueue(
    (batch) => {
      if (batch.length > 1) {
        void postBatch(batch);
        return;
      }
      const [one] = batch;
      post("/__bridge/call", { name: one.name, args: one.args }).then(
        one.resolve,
        one.reject,
      );
    },
    () => streamOpen,
  );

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
    call: (name, args) => calls.call(name, args),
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

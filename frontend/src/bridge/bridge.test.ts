import { describe, expect, it, vi } from "vitest";
import {
  desktopTransport,
  type DesktopRuntime,
  type RuntimeReceiver,
} from "./desktop";
import { httpTransport } from "./http";

/** A fetch that answers from a table and records what it was sent. */
function fakeFetch(answer: (body: any) => { status: number; body: string }) {
  const sent: { url: string; init: RequestInit; body: any }[] = [];
  const fetch = vi.fn(async (url: RequestInfo | URL, init?: RequestInit) => {
    const body = JSON.parse(await new Response(init?.body).text());
    sent.push({ url: String(url), init: init!, body });
    const a = answer(body);
    return new Response(a.body, { status: a.status });
  });
  return { fetch: fetch as unknown as typeof globalThis.fetch, sent };
}

/** An EventSource whose opening and events the test drives. */
class FakeEventSource {
  static made: FakeEventSource[] = [];
  listeners = new Map<string, ((e: any) => void)[]>();
  constructor(public url: string) {
    FakeEventSource.made.push(this);
  }
  addEventListener(name: string, listener: (e: any) => void) {
    this.listeners.set(name, [...(this.listeners.get(name) ?? []), listener]);
  }
  fire(name: string, data?: string) {
    for (const l of this.listeners.get(name) ?? []) l({ data });
  }
}

describe("http transport", () => {
  it("posts calls and maps every kind of answer", async () => {
    const { fetch, sent } = fakeFetch((body) => {
      switch (body.name) {
        case "ok":
          return { status: 200, body: '{"result":{"a":1}}' };
        case "none":
          return { status: 200, body: '{"result":null}' };
        case "fails":
          return { status: 200, body: '{"error":"it failed"}' };
        case "refused":
          return {
            status: 400,
            body: '{"error":"ok: expects 0 arguments, got 1"}',
          };
        default:
          return { status: 403, body: "forbidden" };
      }
    });
    const t = httpTransport({ fetch, token: "t0k" });
    await expect(t.call("ok", [1, "two"])).resolves.toEqual({ a: 1 });
    expect(sent[0].url).toBe("/__bridge/call");
    expect(sent[0].body).toEqual({ name: "ok", args: [1, "two"] });
    expect(
      (sent[0].init.headers as Record<string, string>)["X-Brevalo-Token"],
    ).toBe("t0k");
    await expect(t.call("none", [])).resolves.toBeNull();
    await expect(t.call("fails", [])).rejects.toBe("it failed");
    await expect(t.call("refused", [])).rejects.toBe(
      "ok: expects 0 arguments, got 1",
    );
    await expect(t.call("other", [])).rejects.toBe("the backend answered 403");
  });

  it("sends calls made together as one batch, each settled as its line arrives", async () => {
    // The answer stream stays open until the test closes it.
    let push!: (text: string) => void;
    let close!: () => void;
    const body = new ReadableStream<Uint8Array>({
      start(controller) {
        const encoder = new TextEncoder();
        push = (text) => controller.enqueue(encoder.encode(text));
        close = () => controller.close();
      },
    });
    const sent: { url: string; init: RequestInit }[] = [];
    const fetch = (async (url: RequestInfo | URL, init?: RequestInit) => {
      sent.push({ url: String(url), init: init! });
      return new Response(body, { status: 200 });
    }) as unknown as typeof globalThis.fetch;
    const t = httpTransport({ fetch, token: "t0k" });
    const outcomes: string[] = [];
    const track = (i: number, p: Promise<unknown>) =>
      p.then(
        (v) => outcomes.push(`${i} ok ${JSON.stringify(v)}`),
        (e) => outcomes.push(`${i} failed ${e}`),
      );
    const calls = [
      track(0, t.call("slow.Convert", [])),
      track(1, t.call("a.HandleFile", ["one"])),
      track(2, t.call("a.HandleFile", ["two"])),
      track(3, t.call("a.Unknown", [])),
    ];
    await vi.waitFor(() => expect(sent).toHaveLength(1));
    expect(sent[0].url).toBe("/__bridge/batch");
    expect(
      (sent[0].init.headers as Record<string, string>)["X-Brevalo-Token"],
    ).toBe("t0k");
    expect(JSON.parse(await new Response(sent[0].init.body).text())).toEqual({
      calls: [
        { name: "slow.Convert", args: [] },
        { name: "a.HandleFile", args: ["one"] },
        { name: "a.HandleFile", args: ["two"] },
        { name: "a.Unknown", args: [] },
      ],
    });
    // Lines come in the order the calls finish, one split across chunks;
    // the quick calls settle while the slow one still runs.
    push('{"index":2,"result":null}\n{"index":1,"err');
    push('or":"not an image"}\n{"index":3,"error":"no such operation"}\n');
    await vi.waitFor(() => expect(outcomes).toHaveLength(3));
    expect(outcomes).toEqual([
      "2 ok null",
      "1 failed not an image",
      "3 failed no such operation",
    ]);
    push('{"index":0,"result":[{}]}');
    close();
    await Promise.all(calls);
    expect(outcomes[3]).toBe("0 ok [{}]");
  });

  it("sends a batch of many calls whole and in order, each answered", async () => {
    // More calls than one slice of the body, so the slices' joins show.
    const names = Array.from({ length: 1_234 }, (_, i) => `op${i}`);
    const sent: string[] = [];
    const fetch = (async (_url: RequestInfo | URL, init?: RequestInit) => {
      const text = await new Response(init?.body).text();
      sent.push(text);
      const { calls } = JSON.parse(text);
      const lines = calls.map(
        (c: { args: [number] }, index: number) =>
          `{"index":${index},"result":${c.args[0] * 2}}`,
      );
      return new Response(lines.reverse().join("\n"), { status: 200 });
    }) as unknown as typeof globalThis.fetch;
    const t = httpTransport({ fetch });
    const answers = await Promise.all(names.map((n, i) => t.call(n, [i])));
    expect(sent).toHaveLength(1);
    expect(JSON.parse(sent[0]).calls).toEqual(
      names.map((name, i) => ({ name, args: [i] })),
    );
    expect(answers).toEqual(names.map((_, i) => i * 2));
  });

  it("fails the calls of a batch that was refused or cut short", async () => {
    const cases: {
      answer: () => Response | Promise<never>;
      errors: string[];
    }[] = [
      {
        answer: () =>
          new Response('{"error":"a batch may hold at most 10000 calls"}', {
            status: 400,
          }),
        errors: Array(2).fill("a batch may hold at most 10000 calls"),
      },
      {
        answer: () => new Response("forbidden", { status: 403 }),
        errors: Array(2).fill("the backend answered 403"),
      },
      {
        answer: () => new Response('{"index":1,"result":7}\n'),
        errors: ["the backend gave no answer", ""],
      },
      {
        answer: () => Promise.reject(new TypeError("Failed to fetch")),
        errors: Array(2).fill("Failed to fetch"),
      },
    ];
    for (const c of cases) {
      const fetch = (async () =>
        c.answer()) as unknown as typeof globalThis.fetch;
      const t = httpTransport({ fetch });
      const results = await Promise.allSettled([
        t.call("a", []),
        t.call("b", []),
      ]);
      expect(
        results.map((r) => (r.status === "rejected" ? r.reason : "")),
      ).toEqual(c.errors);
    }
  });

  it("rejects with a text when the server cannot be reached", async () => {
    const fetch = (async () => {
      throw new TypeError("Failed to fetch");
    }) as unknown as typeof globalThis.fetch;
    await expect(httpTransport({ fetch }).call("x", [])).rejects.toBe(
      "Failed to fetch",
    );
  });

  it("delivers events by name, within each handler's limit", () => {
    FakeEventSource.made = [];
    const { fetch } = fakeFetch(() => ({ status: 200, body: "{}" }));
    const t = httpTransport({
      fetch,
      EventSource: FakeEventSource as any,
      token: "a b",
    });
    const every: unknown[] = [];
    const twice: unknown[] = [];
    const other: unknown[] = [];
    t.on("conversion:stat", (d) => every.push(d), -1);
    t.on("conversion:stat", (d) => twice.push(d), 2);
    const off = t.on("notify", (d) => other.push(d), -1);
    expect(FakeEventSource.made).toHaveLength(1);
    const source = FakeEventSource.made[0];
    expect(source.url).toBe("/__bridge/events?token=a%20b");
    for (const n of [1, 2, 3])
      source.fire("conversion:stat", JSON.stringify({ count: n }));
    off();
    source.fire("notify", '{"msg":"gone"}');
    source.fire("conversion:stat", "not json");
    expect(every).toEqual([{ count: 1 }, { count: 2 }, { count: 3 }]);
    expect(twice).toEqual([{ count: 1 }, { count: 2 }]);
    expect(other).toEqual([]);
  });

  it("holds calls until the event stream is open", async () => {
    FakeEventSource.made = [];
    const { fetch, sent } = fakeFetch(() => ({
      status: 200,
      body: '{"result":1}',
    }));
    vi.useFakeTimers();
    try {
      const t = httpTransport({
        fetch,
        EventSource: FakeEventSource as any,
        streamWait: 10_000,
      });
      t.on("conversion:stat", () => {}, -1);
      const answer = t.call("run", []);
      // Every timer and promise job up to just short of the stream's limit
      // has run: the call is still held.
      await vi.advanceTimersByTimeAsync(9_999);
      expect(sent).toHaveLength(0);
      FakeEventSource.made[0].fire("open");
      await expect(answer).resolves.toBe(1);
      expect(sent).toHaveLength(1);
    } finally {
      vi.useRealTimers();
    }
  });

  it("sends quit and open-URL to the server and has no window to change", async () => {
    const { fetch, sent } = fakeFetch(() => ({
      status: 200,
      body: '{"result":null}',
    }));
    const t = httpTransport({ fetch });
    t.openURL("/home/ann/Brevalo");
    t.quit();
    t.minimise();
    t.maximise();
    await expect(t.isMaximised()).resolves.toBe(false);
    await vi.waitFor(() => expect(sent).toHaveLength(2));
    expect(sent.map((s) => [s.url, s.body])).toEqual([
      ["/__bridge/shell", { op: "openURL", url: "/home/ann/Brevalo" }],
      ["/__bridge/shell", { op: "quit" }],
    ]);
  });
});

describe("desktop transport", () => {
  /** A runtime that records what the page posts and lets the test answer. */
  function fakeRuntime() {
    const posted: any[] = [];
    let receiver: RuntimeReceiver | null = null;
    const runtime: DesktopRuntime = {
      post: (message) => posted.push(message),
      connect: (r) => (receiver = r),
    };
    return { runtime, posted, shell: () => receiver! };
  }

  it("sends the calls of a task as one batch after it, and settles each by id", async () => {
    const { runtime, posted, shell } = fakeRuntime();
    const t = desktopTransport(runtime);
    const ok = t.call("config.Config.GetVersion", []);
    const failed = t.call("config.Config.SetConfig", ["x"]);
    expect(posted).toEqual([]);
    await vi.waitFor(() => expect(posted).toHaveLength(1));
    const [batch] = posted;
    expect(batch.kind).toBe("batch");
    expect(batch.calls).toEqual([
      {
        kind: "call",
        id: expect.any(Number),
        name: "config.Config.GetVersion",
        args: [],
      },
      {
        kind: "call",
        id: expect.any(Number),
        name: "config.Config.SetConfig",
        args: ["x"],
      },
    ]);
    expect(batch.calls[0].id).not.toBe(batch.calls[1].id);
    shell().settle(batch.calls[1].id, false, "bad settings");
    shell().settle(batch.calls[0].id, true, "v1.1.9");
    shell().settle(batch.calls[0].id, true, "again"); // a second answer is ignored
    await expect(ok).resolves.toBe("v1.1.9");
    await expect(failed).rejects.toBe("bad settings");

    // A call alone in its task goes as itself.
    const alone = t.call("config.Config.GetVersion", []);
    await vi.waitFor(() => expect(posted).toHaveLength(2));
    expect(posted[1]).toMatchObject({
      kind: "call",
      name: "config.Config.GetVersion",
    });
    shell().settle(posted[1].id, true, "v1.2.0");
    await expect(alone).resolves.toBe("v1.2.0");
  });

  it("delivers events within each handler's limit, and drops where asked", async () => {
    const { runtime, posted, shell } = fakeRuntime();
    const t = desktopTransport(runtime);
    const seen: unknown[] = [];
    t.on("notify", (d) => seen.push(["every", d]), -1);
    t.on("notify", (d) => seen.push(["once", d]), 1);
    shell().emit("notify", { msg: "a" });
    shell().emit("notify", { msg: "b" });
    expect(seen).toEqual([
      ["every", { msg: "a" }],
      ["once", { msg: "a" }],
      ["every", { msg: "b" }],
    ]);

    // Files of the launch wait for the first handler; drops off a target
    // reach a handler that asked for targets only not at all.
    const drops: unknown[] = [];
    shell().launchFiles(["/launched.jpg"]);
    t.onFileDrop((x, y, paths) => drops.push([x, y, paths]), true);
    shell().drop(10, 60, ["/one.jpg"], true);
    shell().drop(10, 200, ["/two.jpg"], false);
    t.onFileDrop((x, y, paths) => drops.push(["any", x, y, paths]), false);
    shell().drop(10, 200, ["/three.jpg"], false);
    expect(drops).toEqual([
      [0, 0, ["/launched.jpg"]],
      [10, 60, ["/one.jpg"]],
      ["any", 10, 200, ["/three.jpg"]],
    ]);

    // Window operations are messages; questions are answered by id.
    t.quit();
    const maximised = t.isMaximised();
    expect(posted[0]).toEqual({ kind: "window", op: "quit" });
    expect(posted[1]).toMatchObject({ kind: "query", op: "isMaximised" });
    shell().settle(posted[1].id, true, true);
    await expect(maximised).resolves.toBe(true);
  });
});

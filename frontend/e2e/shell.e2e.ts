/**
 * The shell end to end: the pages' bridge module in Chromium against the real
 * backend under brevalo-serve (calls, failures, refusals, events, local
 * files), the server's access rules, and the desktop page runtime's drop and
 * drag handling.
 */
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { fileURLToPath } from "node:url";
import type { Page } from "@playwright/test";
import { expect, test } from "./fixtures";

const here = path.dirname(fileURLToPath(import.meta.url));

// Each test's limit includes starting brevalo-serve, which takes a while when
// both workers start one at once on a loaded machine.
test.describe.configure({ timeout: 120_000 });

// A 2 x 1 PNG.
const kPng = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAYAAAD0In+KAAAAEUlEQVR4nGP4z8DAwMDAAAAGAgEB3p8iGAAAAABJRU5ErkJggg==",
  "base64",
);

async function withBridge(page: Page, bridge: string) {
  await page.addScriptTag({ content: bridge });
}

/** Runs a bridge call in the page; resolves to {result} or {error}. */
function callInPage(page: Page, name: string, ...args: unknown[]) {
  return page.evaluate(
    async ([name, args]) => {
      try {
        return {
          result: await (window as any).BrevaloBridge.call(name, ...args),
        };
      } catch (error) {
        return { error, type: typeof error };
      }
    },
    [name, args] as const,
  );
}

test.describe("bridge over brevalo-serve", () => {
  test.use({
    serveOptions: { stats: { byteCount: 1234, imageCount: 5, timeCount: 678 } },
  });

  test("calls bound operations and gets their results", async ({
    app,
    bridge,
  }) => {
    await withBridge(app, bridge);
    const answers = await app.evaluate(async () => {
      const b = (window as any).BrevaloBridge;
      return {
        version: await b.Config.GetVersion(),
        goos: await b.App.GOOS(),
        stats: await b.Stat.GetStats(),
        config: await b.Config.GetAppConfig(),
      };
    });
    expect(answers.version).toBe("v1.1.9");
    expect(answers.goos).toBe("linux");
    expect(answers.stats).toEqual({
      byteCount: 1234,
      imageCount: 5,
      timeCount: 678,
    });
    expect(answers.config.sizes).toBeNull();
    // The page may already have saved its first plan.
    expect(answers.config).toHaveProperty("plans");
    expect(answers.config.lossless).toBe(false);
    expect(Object.keys(answers.config)).toHaveLength(25);
  });

  test("a failing operation rejects with its text and changes nothing", async ({
    app,
    bridge,
  }) => {
    await withBridge(app, bridge);
    // The page's settings store writes its first plan once at start; take
    // the record after that write.
    await expect
      .poll(
        async () =>
          (await callInPage(app, "config.Config.GetAppConfig")).result?.plans
            ?.length ?? 0,
        { timeout: 30_000 },
      )
      .toBeGreaterThan(0);
    const before = await callInPage(app, "config.Config.GetAppConfig");
    const failed = await callInPage(
      app,
      "config.Config.SetConfig",
      "this is not JSON",
    );
    expect(failed.type).toBe("string");
    expect(failed.error).toMatch(/parse error/);
    const after = await callInPage(app, "config.Config.GetAppConfig");
    expect(after).toEqual(before);
  });

  test("the bridge refuses bad calls before they reach an operation", async ({
    app,
    bridge,
    serve,
  }) => {
    await withBridge(app, bridge);
    expect(await callInPage(app, "config.Config.SetConfig")).toEqual({
      error: "config.Config.SetConfig: expects 1 argument, got 0",
      type: "string",
    });
    expect((await callInPage(app, "stat.Stat.SetByteCount", "12")).error).toBe(
      "stat.Stat.SetByteCount: argument 1 must be an integer, not string",
    );
    expect((await callInPage(app, "main.App.SetConfig", {})).error).toMatch(
      /backend reference/,
    );
    expect((await callInPage(app, "no.Such.Thing")).error).toMatch(
      /no bound operation/,
    );
    // On the wire a refusal is a 400, a failing operation a 200.
    const statuses = await app.evaluate(async () => {
      const post = (body: object) =>
        fetch("/__bridge/call", {
          method: "POST",
          body: JSON.stringify(body),
        }).then((r) => r.status);
      return [
        await post({ name: "config.Config.SetConfig", args: [] }),
        await post({ name: "config.Config.SetConfig", args: ["{"] }),
      ];
    });
    expect(statuses).toEqual([400, 200]);
    // A body that is not a JSON call, or one without a name, is refused with
    // a JSON answer and reaches no operation.
    const malformed = await app.evaluate(async () => {
      const post = (body: string) =>
        fetch("/__bridge/call", { method: "POST", body }).then(async (r) => [
          r.status,
          await r.json(),
        ]);
      return [
        await post("not json"),
        await post(""),
        await post('{"args":[]}'),
        await post('["config.Config.RestoreDefaults"]'),
      ];
    });
    const refusal = {
      error: "a call is a JSON object with a name and args",
    };
    expect(malformed).toEqual([
      [400, refusal],
      [400, refusal],
      [400, refusal],
      [400, refusal],
    ]);
    expect(serve.stderr()).toContain("ERR | failed to unmarshal config");
  });

  test("events reach subscribed handlers, up to their limit", async ({
    app,
    bridge,
  }) => {
    await withBridge(app, bridge);
    const received = await app.evaluate(async () => {
      const b = (window as any).BrevaloBridge;
      const all: unknown[] = [];
      const once: unknown[] = [];
      b.EventsOn("conversion:stat", (data: unknown) => all.push(data));
      b.EventsOn("conversion:stat", (data: unknown) => once.push(data), 1);
      await b.FileManager.Convert();
      await b.FileManager.Convert();
      const deadline = Date.now() + 30_000;
      while (all.length < 2 && Date.now() < deadline)
        await new Promise((r) => setTimeout(r, 20));
      return { all, once };
    });
    expect(received.all).toHaveLength(2);
    expect(received.all[0]).toEqual({
      count: 0,
      resizes: 0,
      savings: 0,
      time: expect.any(Number),
    });
    expect(received.once).toHaveLength(1);
  });

  test("without a display the dialogs fail and their operations answer neutral values", async ({
    app,
    bridge,
    serve,
  }) => {
    await withBridge(app, bridge);
    const answers = await app.evaluate(async () => {
      const b = (window as any).BrevaloBridge;
      const config = await b.Config.GetAppConfig();
      return {
        outDir: config.outDir,
        chosenDir: await b.Config.SetOutDir(),
        tool: await b.Config.SetLibvipsCmdPath(),
        files: await b.Config.GetOpenMultipleFilesDialog(),
      };
    });
    expect(answers.chosenDir).toBe(answers.outDir);
    expect(answers.tool).toBe("");
    expect(answers.files).toBeNull();
    expect(serve.stderr()).toContain("ERR | failed to open directory dialog:");
  });

  test("pages show local files through their own origin", async ({
    app,
    serve,
  }) => {
    const dir = path.join(serve.home, "pictures with space");
    fs.mkdirSync(dir);
    const picture = path.join(dir, "dot.png");
    fs.writeFileSync(picture, kPng);
    fs.writeFileSync(path.join(dir, "empty.png"), "");
    const encoded = (p: string) =>
      p.split("/").map(encodeURIComponent).join("/");

    const answers = await app.evaluate(
      async ([picture, empty, missing]) => {
        const get = async (url: string) => {
          const r = await fetch(url);
          return {
            status: r.status,
            type: r.headers.get("content-type"),
            size: (await r.arrayBuffer()).byteLength,
            text: "",
          };
        };
        const image = new Image();
        image.src = picture;
        await image.decode();
        const failed = await fetch(missing);
        return {
          picture: await get(picture),
          empty: await get(empty),
          missing: { status: failed.status, text: await failed.text() },
          width: image.naturalWidth,
        };
      },
      [
        encoded(picture) + "?t=5",
        encoded(path.join(dir, "empty.png")),
        encoded(path.join(dir, "nothing.png")) + "?t=1",
      ] as const,
    );
    expect(answers.picture).toMatchObject({
      status: 200,
      type: "image/png",
      size: kPng.length,
    });
    expect(answers.width).toBe(2);
    expect(answers.empty.status).toBe(404);
    expect(answers.missing).toEqual({
      status: 400,
      text: `Could not load file ${path.join(dir, "nothing.png")}`,
    });
  });

  test("the embedded pages load and keep working without the token in the address", async ({
    app,
    bridge,
    serve,
  }) => {
    await expect(app.locator("#root[data-mounted]")).not.toBeEmpty();
    await app.goto(`${serve.origin}/?page=analytics`);
    await expect(app.locator("#root[data-mounted]")).not.toBeEmpty();
    await withBridge(app, bridge);
    expect(await callInPage(app, "config.Config.GetVersion")).toEqual({
      result: "v1.1.9",
    });
  });
});

test.describe("access to brevalo-serve", () => {
  function get(port: number, headers: Record<string, string>, pathname = "/") {
    return new Promise<{ status: number; headers: http.IncomingHttpHeaders }>(
      (resolve, reject) => {
        const request = http.get(
          { host: "127.0.0.1", port, path: pathname, headers },
          (response) => {
            response.resume();
            resolve({
              status: response.statusCode ?? 0,
              headers: response.headers,
            });
          },
        );
        request.on("error", reject);
      },
    );
  }

  test("a first start prints the address on a line of its own, and no error", async ({
    serve,
  }) => {
    // A fresh account: no settings file.
    expect(fs.existsSync(path.join(serve.configDir, "conf.json"))).toBe(false);
    const lines = serve.stdout().split("\n");
    expect(lines.filter((l) => l.includes("Brevalo is serving at"))).toEqual([
      `Brevalo is serving at ${serve.url}`,
    ]);
    expect(serve.stdout()).not.toMatch(/error/i);
  });

  test.describe("with a settings file that cannot be read", () => {
    test.use({ serveOptions: { conf: "{cut short" } });
    test("the address has its line, and the log says why", async ({
      serve,
    }) => {
      expect(serve.stdout().split("\n")).toContain(
        `Brevalo is serving at ${serve.url}`,
      );
      expect(serve.stdout()).not.toMatch(/error/i);
      await expect
        .poll(() => serve.stderr())
        .toContain("failed to load config, using the defaults: ");
    });
  });

  test("needs the token and the loopback host name", async ({ serve }) => {
    const host = `127.0.0.1:${serve.port}`;
    expect((await get(serve.port, { Host: host })).status).toBe(403);
    expect(
      (await get(serve.port, { Host: host, "X-Brevalo-Token": "0".repeat(64) }))
        .status,
    ).toBe(403);
    expect(
      (await get(serve.port, { Host: host, "X-Brevalo-Token": serve.token }))
        .status,
    ).toBe(200);
    expect(
      (
        await get(serve.port, {
          Host: `localhost:${serve.port}`,
          Cookie: `brevalo_token=${serve.token}`,
        })
      ).status,
    ).toBe(200);
    // DNS rebinding: right token, foreign host name.
    expect(
      (
        await get(serve.port, {
          Host: `evil.example:${serve.port}`,
          "X-Brevalo-Token": serve.token,
        })
      ).status,
    ).toBe(403);
    // Another site's page, even with the cookie.
    expect(
      (
        await get(serve.port, {
          Host: host,
          Origin: "http://evil.example",
          Cookie: `brevalo_token=${serve.token}`,
        })
      ).status,
    ).toBe(403);

    const opened = await get(
      serve.port,
      { Host: host },
      `/?token=${serve.token}`,
    );
    expect(opened.status).toBe(200);
    const cookie = String(opened.headers["set-cookie"]);
    expect(cookie).toContain(`brevalo_token=${serve.token}`);
    expect(cookie).toContain("HttpOnly");
    expect(cookie).toContain("SameSite=Strict");
    expect(opened.headers["access-control-allow-origin"]).toBeUndefined();
  });
});

test.describe("desktop page runtime", () => {
  const runtime = fs.readFileSync(
    path.resolve(here, "../../src/shell/runtime/runtime.js"),
    "utf8",
  );

  /** A page with the runtime over a fake message channel that records messages. */
  async function runtimePage(page: Page) {
    await page.addInitScript(() => {
      (window as any).posted = [];
      (window as any).webkit = {
        messageHandlers: {
          brevalo: {
            postMessage: (m: string) =>
              (window as any).posted.push(JSON.parse(m)),
          },
        },
      };
    });
    await page.addInitScript({ content: runtime });
    // Init scripts run on navigation, so the page comes from a routed address.
    await page.route("http://runtime.test/", (route) =>
      route.fulfill({ contentType: "text/html", body: kRuntimePage }),
    );
    await page.goto("http://runtime.test/");
  }

  const kRuntimePage = `
      <style>
        body { margin: 0 }
        #strip { --brevalo-drag: drag; height: 40px; }
        #drop { --brevalo-drop-target: drop; height: 100px; }
        #other { height: 100px; }
      </style>
      <div id="strip"><span id="label">title</span><input id="field"></div>
      <div id="drop"><p id="inner">drop here</p></div>
      <div id="other"></div>`;

  test("tells its receivers whether a drop fell on a drop target", async ({
    page,
  }) => {
    await runtimePage(page);
    const delivered = await page.evaluate(() => {
      const got: unknown[] = [];
      const rt = (window as any).__brevalo;
      rt.connect({
        drop: (x: number, y: number, paths: string[], onTarget: boolean) =>
          got.push([x, y, paths, onTarget]),
      });
      rt._drop(10, 60, ["/a b/one.jpg"]); // inside #drop's child
      rt._drop(10, 200, ["/two.jpg"]); // over #other
      return got;
    });
    expect(delivered).toEqual([
      [10, 60, ["/a b/one.jpg"], true],
      [10, 200, ["/two.jpg"], false],
    ]);
  });

  test("moves the window only when a drag region is dragged", async ({
    page,
  }) => {
    await runtimePage(page);
    const posted = () =>
      page.evaluate(() => (window as any).posted.map((m: any) => m.kind));
    await page.click("#label"); // a click is no drag
    await page.click("#other");
    expect(await posted()).toEqual([]);
    // A press on the title's text, away from the text field beside it.
    const label = (await page.locator("#label").boundingBox())!;
    await page.mouse.move(label.x + 2, label.y + label.height / 2);
    await page.mouse.down();
    await page.mouse.move(label.x + 32, label.y + label.height / 2 + 10);
    await page.mouse.up();
    await expect.poll(posted).toEqual(["drag"]);
    await page.click("#field"); // text fields keep their own dragging
    const box = (await page.locator("#field").boundingBox())!;
    await page.mouse.move(box.x + 2, box.y + 2);
    await page.mouse.down();
    await page.mouse.move(box.x + 20, box.y + 4);
    await page.mouse.up();
    expect(await posted()).toEqual(["drag"]);
  });

  test("carries messages both ways, holding the shell's until a receiver connects", async ({
    page,
  }) => {
    await runtimePage(page);
    const result = await page.evaluate(() => {
      const rt = (window as any).__brevalo;
      const posted = (window as any).posted as any[];
      rt.post({
        kind: "call",
        id: 1,
        name: "config.Config.GetVersion",
        args: [],
      });
      // Answers, events and launch files that come before any receiver wait.
      rt._settle(1, true, "v1.1.9");
      rt._emit("notify", { msg: "a", type: "warn" });
      rt._launchFiles(["/a.jpg"]);
      const first: unknown[] = [];
      const second: unknown[] = [];
      const receiver = (into: unknown[]) => ({
        settle: (...args: unknown[]) => into.push(["settle", ...args]),
        emit: (...args: unknown[]) => into.push(["emit", ...args]),
        launchFiles: (...args: unknown[]) => into.push(["launch", ...args]),
      });
      rt.connect(receiver(first));
      rt.connect(receiver(second));
      rt._settle(2, false, "refused");
      return { posted, first, second };
    });
    expect(result.posted).toEqual([
      { kind: "call", id: 1, name: "config.Config.GetVersion", args: [] },
    ]);
    expect(result.first).toEqual([
      ["settle", 1, true, "v1.1.9"],
      ["emit", "notify", { msg: "a", type: "warn" }],
      ["launch", ["/a.jpg"]],
      ["settle", 2, false, "refused"],
    ]);
    expect(result.second).toEqual([["settle", 2, false, "refused"]]);
  });
});

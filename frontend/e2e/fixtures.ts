/**
 * Test fixtures for the end-to-end suite.
 *
 * `serve` starts ../build/brevalo-serve --port 0 (BREVALO_SERVE overrides the
 * path) with a fresh temporary HOME and XDG_CONFIG_HOME and no display, after
 * writing the prepared conf.json / stats.json, reads the address line and
 * stops the server (SIGTERM) after the test. `app` is the page opened at that
 * address with its token. `bridge` is the pages' bridge module
 * (src/bridge/index.ts), bundled once per worker, for injecting into a page
 * as window.BrevaloBridge.
 *
 * Options (test.use): serveOptions.updateUrl (BREVALO_UPDATE_URL; by default
 * a closed local port, so no test reaches the network), serveOptions.conf and
 * serveOptions.stats (objects or texts written as conf.json / stats.json),
 * serveOptions.decorationLayout (brevalo-serve then gets a display of its own,
 * an Xvfb server, and GTK's settings.ini with this "gtk-decoration-layout").
 * XDG_DATA_HOME is the home's "data" folder, so the desktop's Trash is the
 * test's own; `serve.restart()` starts the server again over the same home.
 */
import { test as base, expect, type Page } from "@playwright/test";
import { spawn, type ChildProcess } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const frontendDir = path.resolve(here, "..");
const serveBinary =
  process.env.BREVALO_SERVE ??
  path.resolve(
    frontendDir,
    "..",
    process.env.BUILD_DIR ?? "build",
    "brevalo-serve",
  );

export type ServeOptions = {
  updateUrl?: string;
  conf?: object | string;
  stats?: object | string;
  decorationLayout?: string;
  /** More command-line arguments of brevalo-serve. */
  args?: string[];
};

export type Serve = {
  /** The printed address: http://127.0.0.1:PORT/?token=TOKEN */
  url: string;
  origin: string;
  port: number;
  token: string;
  /** The temporary home folder (removed after the test). */
  home: string;
  /** The configuration folder: $XDG_CONFIG_HOME/Brevalo. */
  configDir: string;
  /** $XDG_DATA_HOME, which holds the desktop's Trash ("Trash/"). */
  dataDir: string;
  /**
   * Ends the server and starts it again over the same folders; the answer
   * has the new address and token.
   */
  restart(): Promise<Serve>;
  stdout(): string;
  stderr(): string;
};

const kAddress =
  /Brevalo is serving at (http:\/\/127\.0\.0\.1:(\d+)\/\?token=([A-Za-z0-9_-]+))/;

function writeJson(file: string, value: object | string) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(
    file,
    typeof value === "string" ? value : JSON.stringify(value),
  );
}

/** An Xvfb server on a free display number; resolves to ":N". */
async function startDisplay(): Promise<{
  display: string;
  xvfb: ChildProcess;
}> {
  const xvfb = spawn(
    "Xvfb",
    ["-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"],
    { stdio: ["ignore", "pipe", "ignore"] },
  );
  let out = "";
  const display = await new Promise<string>((resolve, reject) => {
    const timer = setTimeout(
      () => reject(new Error("Xvfb did not start")),
      15_000,
    );
    xvfb.stdout!.on("data", (chunk) => {
      out += chunk;
      if (out.includes("\n")) {
        clearTimeout(timer);
        resolve(`:${out.trim()}`);
      }
    });
    xvfb.on("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`Xvfb ended (${code})`));
    });
  });
  return { display, xvfb };
}

async function startServe(
  options: ServeOptions,
  reuseHome?: string,
): Promise<{
  serve: Omit<Serve, "restart">;
  child: ChildProcess;
  xvfb?: ChildProcess;
}> {
  if (!fs.existsSync(serveBinary)) {
    throw new Error(
      `${serveBinary} is missing: build the programs first (scripts/build)`,
    );
  }
  const home =
    reuseHome ?? fs.mkdtempSync(path.join(os.tmpdir(), "brevalo-e2e-"));
  const configHome = path.join(home, "config");
  const configDir = path.join(configHome, "Brevalo");
  const dataDir = path.join(home, "data");
  if (!reuseHome) {
    if (options.conf !== undefined)
      writeJson(path.join(configDir, "conf.json"), options.conf);
    if (options.stats !== undefined)
      writeJson(path.join(configDir, "stats.json"), options.stats);
  }

  const env: NodeJS.ProcessEnv = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: configHome,
    XDG_DATA_HOME: dataDir,
  };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  let xvfb: ChildProcess | undefined;
  if (options.decorationLayout !== undefined) {
    fs.mkdirSync(path.join(configHome, "gtk-3.0"), { recursive: true });
    fs.writeFileSync(
      path.join(configHome, "gtk-3.0", "settings.ini"),
      `[Settings]\ngtk-decoration-layout=${options.decorationLayout}\n`,
    );
    const started = await startDisplay();
    xvfb = started.xvfb;
    env.DISPLAY = started.display;
  }
  env.BREVALO_UPDATE_URL = options.updateUrl ?? "http://127.0.0.1:9";

  const child = spawn(serveBinary, ["--port", "0", ...(options.args ?? [])], {
    env,
    stdio: ["ignore", "pipe", "pipe"],
  });
  let out = "";
  let err = "";
  child.stdout!.on("data", (chunk) => (out += chunk));
  child.stderr!.on("data", (chunk) => (err += chunk));

  const address = new Promise<RegExpMatchArray>((resolve, reject) => {
    const timer = setTimeout(
      () => reject(new Error(`no address line in 15 s:\n${out}\n${err}`)),
      15_000,
    );
    const look = () => {
      const m = out.match(kAddress);
      if (m) {
        clearTimeout(timer);
        resolve(m);
      }
    };
    child.stdout!.on("data", look);
    child.on("exit", (code) => {
      clearTimeout(timer);
      reject(
        new Error(
          `brevalo-serve ended (${code}) before serving:\n${out}\n${err}`,
        ),
      );
    });
  });
  const match = await address.catch((error) => {
    xvfb?.kill("SIGTERM");
    throw error;
  });
  const port = Number(match[2]);
  return {
    child,
    xvfb,
    serve: {
      url: match[1],
      origin: `http://127.0.0.1:${port}`,
      port,
      token: match[3],
      home,
      configDir,
      dataDir,
      stdout: () => out,
      stderr: () => err,
    },
  };
}

async function stopChild(child: ChildProcess) {
  if (child.exitCode === null && child.signalCode === null) {
    const exited = new Promise<void>((resolve) =>
      child.once("exit", () => resolve()),
    );
    child.kill("SIGTERM");
    const timer = setTimeout(() => child.kill("SIGKILL"), 5_000);
    await exited;
    clearTimeout(timer);
  }
}

async function stopServe(child: ChildProcess, home: string) {
  await stopChild(child);
  try {
    fs.rmSync(home, { recursive: true, force: true, maxRetries: 5 });
  } catch (err) {
    // A folder left in the temporary folder harms no test.
    console.warn(`cannot remove ${home}:`, err);
  }
}

/** The bridge module as a script that defines window.BrevaloBridge. */
async function bundleBridge(): Promise<string> {
  const { build } = await import("vite");
  const result = await build({
    configFile: false,
    logLevel: "silent",
    root: frontendDir,
    build: {
      write: false,
      minify: false,
      lib: {
        entry: path.join(frontendDir, "src/bridge/index.ts"),
        name: "BrevaloBridge",
        formats: ["iife"],
        fileName: () => "bridge.js",
      },
    },
  });
  const outputs = Array.isArray(result) ? result : [result];
  for (const output of outputs) {
    if (!("output" in output)) continue;
    for (const chunk of output.output) {
      if (chunk.type === "chunk") return chunk.code;
    }
  }
  throw new Error("bundling the bridge gave no code");
}

export const test = base.extend<
  { serveOptions: ServeOptions; serve: Serve; app: Page },
  { bridge: string }
>({
  serveOptions: [{}, { option: true }],
  serve: async ({ serveOptions }, use) => {
    const started = await startServe(serveOptions);
    let { child } = started;
    const { xvfb } = started;
    const home = started.serve.home;
    const restart = async (): Promise<Serve> => {
      if (serveOptions.decorationLayout !== undefined) {
        throw new Error("a server with a display of its own is not restarted");
      }
      await stopChild(child);
      const again = await startServe(serveOptions, home);
      child = again.child;
      return { ...again.serve, restart };
    };
    try {
      await use({ ...started.serve, restart });
    } finally {
      await stopServe(child, home);
      xvfb?.kill("SIGTERM");
    }
  },
  app: async ({ page, serve }, use) => {
    await page.goto(serve.url);
    await use(page);
  },
  bridge: [async ({}, use) => use(await bundleBridge()), { scope: "worker" }],
});

export { expect };

#!/usr/bin/env node
// The main page under load: ROWS files (default 2000) dropped at once, then
// one conversion run whose completion events reach the page while the run
// lasts. Reports the page's long tasks (over 50 ms) and its scripting time
// from the drop until every row is done, measured in Debian's Chromium
// through brevalo-serve.
//
//   node bench/home_page.mjs            (after scripts/build)
//   ROWS=500 node bench/home_page.mjs
//   PROFILE=run.cpuprofile node bench/home_page.mjs   (also records a CPU
//   profile of the run and prints the functions with the most self time)
//   TRACE=run.json node bench/home_page.mjs   (also records a Chrome trace of
//   the run, whose tasks show their thread time beside their wall time)
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";
import { startServe } from "./serve.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const require = createRequire(path.join(root, "frontend/package.json"));
const { chromium } = require("playwright-core");

const rows = Number(process.env.ROWS ?? 2000);
const serveBinary =
  process.env.BREVALO_SERVE ?? path.join(root, "build/brevalo-serve");

const home = fs.mkdtempSync(path.join(os.tmpdir(), "brevalo-page-bench-"));
const sources = path.join(home, "in");
fs.mkdirSync(sources);
const seed = path.join(sources, "seed.png");
execFileSync("vips", ["gaussnoise", seed, "64", "48"]);
const files = Array.from({ length: rows }, (_, i) => {
  const p = path.join(sources, `photo_${String(i).padStart(5, "0")}.png`);
  fs.copyFileSync(seed, p);
  return p;
});

// brevalo-serve logs a line per file that stays larger than its source; a
// terminal or pipe reading them would compete with the page for the cores.
fs.mkdirSync(path.join(root, "bench/out"), { recursive: true });
const logFile = path.join(root, "bench/out/home_page-serve.log");
const serve = startServe(serveBinary, home, fs.openSync(logFile, "w"));
const child = serve.child;
const url = await serve.url;

const browser = await chromium.launch({
  executablePath: process.env.BREVALO_CHROMIUM ?? "/usr/bin/chromium",
  args: ["--disable-gpu", "--no-first-run", "--disable-background-networking"],
});
try {
  const page = await browser.newPage({
    viewport: { width: 1280, height: 800 },
  });
  await page.goto(url);
  // The live page, not the copy drawn at build time that shows before it
  // (inert; builds without the copy have no inert root).
  await page.waitForFunction(() => !document.querySelector("#root[inert]"));
  await page.getByRole("button", { name: "Optimization" }).waitFor();
  await page.evaluate(() => {
    window.__longTasks = [];
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.__longTasks.push(e.duration);
    }).observe({ type: "longtask", buffered: false });
  });
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");
  const metric = async (name) =>
    (await cdp.send("Performance.getMetrics")).metrics.find(
      (m) => m.name === name,
    ).value;
  const scriptBefore = await metric("ScriptDuration");
  const started = Date.now();

  const uris = files.map((p) => `file://${encodeURI(p)}`).join("\r\n");
  const transfer = await page.evaluateHandle((text) => {
    const t = new DataTransfer();
    t.setData("text/uri-list", text);
    return t;
  }, uris);
  const view = page.getByTestId("home-view");
  await view.dispatchEvent("dragover", { dataTransfer: transfer });
  await view.dispatchEvent("drop", { dataTransfer: transfer });
  await page.getByText(`Total ${rows} files`).waitFor();
  const afterDrop = await metric("ScriptDuration");
  const longAfterDrop = await page.evaluate(() => window.__longTasks.slice());

  // Found before the measurement starts: looking a control up by its role
  // and name walks the whole page on the page's own thread.
  const optimise = await page
    .getByRole("button", { name: "Optimization" })
    .elementHandle();
  await page.evaluate(() => (window.__longTasks = []));
  const profileFile = process.env.PROFILE;
  const traceFile = process.env.TRACE;
  if (traceFile) {
    await browser.startTracing(page, {
      path: traceFile,
      categories: [
        "devtools.timeline",
        "disabled-by-default-devtools.timeline",
      ],
    });
  }
  if (profileFile) {
    await cdp.send("Profiler.enable");
    await cdp.send("Profiler.setSamplingInterval", { interval: 500 });
    await cdp.send("Profiler.start");
  }
  await optimise.click();
  // The run is over when the button is free again; its completions were
  // all applied by then.
  await page.waitForFunction(
    () => document.querySelector(".brevalo-run-count") !== null,
    null,
    { timeout: 600_000 },
  );
  await page.waitForFunction(
    () => document.querySelector(".brevalo-run-count") === null,
    null,
    { timeout: 600_000, polling: 500 },
  );
  const end = await metric("ScriptDuration");
  if (traceFile) {
    await browser.stopTracing();
    printLongTraceTasks(traceFile);
  }
  if (profileFile) {
    const { profile } = await cdp.send("Profiler.stop");
    fs.writeFileSync(profileFile, JSON.stringify(profile));
    printHotFunctions(profile);
  }
  const longDuringRun = await page.evaluate(() => window.__longTasks.slice());

  const max = (list) => (list.length ? Math.max(...list).toFixed(0) : "0");
  console.log(`rows: ${rows}`);
  console.log(
    `wall time, drop to last row done: ${((Date.now() - started) / 1000).toFixed(1)} s`,
  );
  console.log(`scripting, drop: ${(afterDrop - scriptBefore).toFixed(2)} s`);
  console.log(`scripting, run: ${(end - afterDrop).toFixed(2)} s`);
  console.log(`scripting, total: ${(end - scriptBefore).toFixed(2)} s`);
  console.log(
    `long tasks at the drop: ${longAfterDrop.length}, longest ${max(longAfterDrop)} ms`,
  );
  console.log(
    `long tasks during the run: ${longDuringRun.length}, longest ${max(longDuringRun)} ms`,
  );
} finally {
  await browser.close();
  child.kill("SIGTERM");
  fs.rmSync(home, { recursive: true, force: true });
}

/**
 * The page's tasks of over 50 ms in a Chrome trace, each with its wall time
 * and the time its thread spent on the processor: a task that ran far less
 * than it lasted waited for a core, not for the page's own work.
 */
function printLongTraceTasks(file) {
  const trace = JSON.parse(fs.readFileSync(file, "utf8"));
  const events = Array.isArray(trace) ? trace : trace.traceEvents;
  const main = new Set(
    events
      .filter(
        (e) =>
          e.ph === "M" &&
          e.name === "thread_name" &&
          e.args.name === "CrRendererMain",
      )
      .map((e) => `${e.pid}:${e.tid}`),
  );
  const tasks = events.filter(
    (e) =>
      e.ph === "X" &&
      e.name === "RunTask" &&
      main.has(`${e.pid}:${e.tid}`) &&
      e.dur > 50_000,
  );
  const cpu = (e) => ((e.tdur ?? 0) / 1000).toFixed(1);
  for (const t of tasks)
    console.log(
      `long task in the trace: ${(t.dur / 1000).toFixed(0)} ms, on the processor ${cpu(t)} ms`,
    );
}

/** The functions with the most self time in a CPU profile, as a table. */
function printHotFunctions(profile) {
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const self = new Map();
  const deltas = profile.timeDeltas;
  profile.samples.forEach((id, i) => {
    const f = byId.get(id).callFrame;
    const name = `${f.functionName || "(anonymous)"} ${path.basename(f.url)}:${f.lineNumber + 1}:${f.columnNumber + 1}`;
    self.set(name, (self.get(name) ?? 0) + (deltas[i + 1] ?? 0) / 1000);
  });
  const top = [...self].sort((a, b) => b[1] - a[1]).slice(0, 30);
  for (const [name, ms] of top)
    console.log(`${ms.toFixed(0).padStart(7)} ms  ${name}`);
}

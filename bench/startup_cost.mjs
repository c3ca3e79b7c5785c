#!/usr/bin/env node
// Where the main page's start spends the page's thread, in headless
// Chromium through brevalo-serve: a Chrome trace of one load per run (the
// page's own renderer thread only), up to
// the page's idle point, summed by kind of work (script compile and run,
// style, layout, HTML parse, garbage collection; "tasks" is every task of
// the thread, so what the kinds leave over is painting and the rest) in
// thread time, the
// time the thread was on a processor, so a busy machine's waits for a core
// do not count. Prints the medians over RUNS loads (argument, default 5).
//
//   node bench/startup_cost.mjs [RUNS]   (after scripts/build)
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";
import { startServe } from "./serve.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const require = createRequire(path.join(root, "frontend/package.json"));
const { chromium } = require("playwright-core");

const runs = Number(process.argv[2] ?? 5);
const serveBinary =
  process.env.BREVALO_SERVE ?? path.join(root, "build/brevalo-serve");
const traceScript = fs.readFileSync(
  path.join(root, "bench/startup.trace.js"),
  "utf8",
);

// Trace event names by kind; only the outermost event of a kind counts.
const KINDS = {
  script: [
    "EvaluateScript",
    "v8.compileModule",
    "v8.evaluateModule",
    "FunctionCall",
    "TimerFire",
    "FireAnimationFrame",
    "EventDispatch",
    "RunMicrotasks",
    "v8.compile",
    "V8.ScriptCompiler",
  ],
  style: ["UpdateLayoutTree", "ParseAuthorStyleSheet", "RecalculateStyles"],
  layout: ["Layout"],
  parseHTML: ["ParseHTML"],
  gc: ["MajorGC", "MinorGC", "V8.GC_SCAVENGER", "V8.GC_MARK_COMPACTOR"],
};
const kindOf = new Map(
  Object.entries(KINDS).flatMap(([kind, names]) => names.map((n) => [n, kind])),
);

function costs(events, until, url) {
  // The page's own renderer thread: the trace also holds Chromium's other
  // renderers (its own pages, such as the address bar's pop-up), whose
  // "CrRendererMain" threads have nothing to do with the page.
  const origin = new URL(url).origin + "/";
  const nav = events.findLast(
    (e) =>
      e.name === "navigationStart" &&
      e.args?.data?.documentLoaderURL?.startsWith(origin),
  );
  if (!nav) throw new Error(`no navigation to ${url} in the trace`);
  const main = new Set([`${nav.pid}:${nav.tid}`]);
  const start = nav.ts;
  const end = start + until * 1000;
  const totals = Object.fromEntries(Object.keys(KINDS).map((k) => [k, 0]));
  totals.tasks = 0;
  const open = []; // end times of the counted events enclosing the current one
  const list = events
    .filter(
      (e) =>
        e.ph === "X" &&
        main.has(`${e.pid}:${e.tid}`) &&
        e.ts >= start &&
        e.ts <= end,
    )
    .sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  for (const e of list) {
    if (e.name === "RunTask") {
      totals.tasks += (e.tdur ?? e.dur) / 1000;
      continue;
    }
    const kind = kindOf.get(e.name);
    if (!kind) continue;
    while (open.length && open.at(-1) <= e.ts) open.pop();
    if (open.length) continue; // inside a counted event
    totals[kind] += (e.tdur ?? e.dur) / 1000;
    open.push(e.ts + e.dur);
  }
  return totals;
}

const median = (values) => {
  const s = [...values].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};

const home = fs.mkdtempSync(path.join(os.tmpdir(), "brevalo-startup-cost-"));
const serve = startServe(serveBinary, home, "ignore");
const browser = await chromium.launch({
  executablePath: process.env.BREVALO_CHROMIUM ?? "/usr/bin/chromium",
  args: ["--disable-gpu", "--no-first-run", "--disable-background-networking"],
});
const traceFile = path.join(home, "trace.json");
try {
  const url = await serve.url;
  const rows = [];
  for (let i = 0; i <= runs; i++) {
    const context = await browser.newContext({
      viewport: { width: 1280, height: 800 },
    });
    await context.addInitScript(traceScript);
    const page = await context.newPage();
    await browser.startTracing(page, {
      path: traceFile,
      categories: [
        "devtools.timeline",
        "disabled-by-default-devtools.timeline",
        "v8",
        "blink.user_timing",
        "toplevel",
      ],
    });
    await page.goto(url);
    await page.waitForFunction(() => window.__startupTrace, null, {
      timeout: 60000,
      polling: 200,
    });
    const trace = await page.evaluate(() => window.__startupTrace);
    await browser.stopTracing();
    await context.close();
    if (i === 0) continue; // fills the settings file
    const data = JSON.parse(fs.readFileSync(traceFile, "utf8"));
    const events = Array.isArray(data) ? data : data.traceEvents;
    const toPaint = costs(events, trace.paint, url);
    // And to the live page mounted over the copy drawn at build time.
    const toMounted =
      trace.mounted === null ? {} : costs(events, trace.mounted, url);
    rows.push({
      ...Object.fromEntries(
        Object.entries(toPaint).map(([k, v]) => [`${k}`, v]),
      ),
      paint: trace.paint,
      ...Object.fromEntries(
        Object.entries(toMounted).map(([k, v]) => [`m.${k}`, v]),
      ),
      mounted: trace.mounted,
    });
  }
  const keys = Object.keys(rows[0]);
  console.log(
    "thread ms from navigation start to the first paint with the toolbar, and " +
      "(m.) to the live page mounted (medians of " +
      runs +
      "):",
  );
  for (const k of keys) {
    const values = rows.map((r) => r[k]).filter((v) => v != null);
    if (values.length === 0) continue;
    console.log(
      `  ${k.padEnd(10)} ${median(values).toFixed(0).padStart(6)}`,
    );
  }
} finally {
  await browser.close();
  serve.child.kill("SIGTERM");
  fs.rmSync(home, { recursive: true, force: true });
}

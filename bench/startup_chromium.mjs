#!/usr/bin/env node
// The main page's start in headless Chromium through brevalo-serve: the
// pages' own cost without the window. Loads the page RUNS times (argument,
// default 7), each in a new browser context (an empty HTTP cache), with
// bench/startup.trace.js as an init script, and prints per load and as
// medians the milliseconds after navigation start to the first paint with
// the toolbar, the first bound call answered and the page idle.
//
//   node bench/startup_chromium.mjs [RUNS]   (after scripts/build)
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";
import { startServe } from "./serve.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const require = createRequire(path.join(root, "frontend/package.json"));
const { chromium } = require("playwright-core");

const runs = Number(process.argv[2] ?? 7);
const serveBinary =
  process.env.BREVALO_SERVE ?? path.join(root, "build/brevalo-serve");
const traceScript = fs.readFileSync(
  path.join(root, "bench/startup.trace.js"),
  "utf8",
);

const home = fs.mkdtempSync(path.join(os.tmpdir(), "brevalo-startup-page-"));
const serve = startServe(serveBinary, home, "ignore");
const browser = await chromium.launch({
  executablePath: process.env.BREVALO_CHROMIUM ?? "/usr/bin/chromium",
  args: ["--disable-gpu", "--no-first-run", "--disable-background-networking"],
});
const steps = ["domContentLoaded", "load", "paint", "mounted", "call", "idle"];
const median = (values) => {
  const sorted = values.filter((v) => v !== null).sort((a, b) => a - b);
  if (sorted.length === 0) return null;
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const cell = (v) => String(v === null ? "-" : Math.round(v)).padStart(16);
try {
  const url = await serve.url;
  const rows = [];
  console.log("run " + steps.map((s) => s.padStart(16)).join(""));
  // The first load fills the settings file: not counted.
  for (let i = 0; i <= runs; i++) {
    const context = await browser.newContext({
      viewport: { width: 1280, height: 800 },
    });
    await context.addInitScript(traceScript);
    const page = await context.newPage();
    await page.goto(url);
    await page.waitForFunction(() => window.__startupTrace, null, {
      timeout: 60000,
      polling: 200,
    });
    const trace = await page.evaluate(() => window.__startupTrace);
    await context.close();
    if (i === 0) continue;
    rows.push(trace);
    console.log(
      String(i).padStart(3) + " " + steps.map((s) => cell(trace[s])).join(""),
    );
  }
  console.log(
    "med " + steps.map((s) => cell(median(rows.map((r) => r[s])))).join(""),
  );
  console.log("requests of the last load (ms after navigation start):");
  for (const [name, start, end] of rows.at(-1).resources) {
    console.log(
      `  ${String(start).padStart(6)} ${String(end).padStart(6)}  ${name}`,
    );
  }
} finally {
  await browser.close();
  serve.child.kill("SIGTERM");
  fs.rmSync(home, { recursive: true, force: true });
}

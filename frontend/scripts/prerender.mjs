// Puts the main page, rendered by the real components in every language, into
// the built index.html (after `vite build` and `vite build --ssr`): one
// <template> per language, which the document's inline script copies into
// the root before the first paint. Run by `npm run build`.
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";

const here = path.dirname(new URL(import.meta.url).pathname);
const dist = path.join(here, "../dist");
const entry = path.join(here, "../dist-prerender/entry.js");
const TEMPLATE_ID = "brevalo-first-paint-";
const ROOT = '<div id="root"';

function fail(message) {
  console.error(`prerender: ${message}`);
  process.exit(1);
}

const readTexts = (code) =>
  JSON.parse(
    fs.readFileSync(path.join(dist, "locales", code, "translation.json"), "utf8"),
  );

const indexPath = path.join(dist, "index.html");
const html = fs.readFileSync(indexPath, "utf8");
if (html.includes(`id="${TEMPLATE_ID}`)) fail("index.html is rendered already");
const at = html.indexOf(ROOT);
if (at < 0) fail(`no ${ROOT}> in index.html`);

const { renderMainPage } = await import(pathToFileURL(entry).href);
const codes = fs
  .readdirSync(path.join(dist, "locales"))
  .filter((code) => /^[A-Za-z_]+$/.test(code))
  .sort();
if (!codes.includes("en")) fail("no English texts");
const english = readTexts("en");
const templates = [];
for (const code of codes) {
  const markup = await renderMainPage(code, readTexts(code), english);
  if (!markup.includes("brevalo-home-toolbar")) {
    fail(`the ${code} page has no toolbar`);
  }
  templates.push(`<template id="${TEMPLATE_ID}${code}">${markup}</template>`);
}
fs.writeFileSync(
  indexPath,
  html.slice(0, at) + templates.join("\n") + "\n" + html.slice(at),
);
const sizes = templates.map((t) => t.length);
console.log(
  `prerender: ${codes.length} languages, ${Math.min(...sizes)} to ` +
    `${Math.max(...sizes)} characters each`,
);
// The bridge stand-in may still hold timers of the stores made above.
process.exit(0);

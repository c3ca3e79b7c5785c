// Puts the main page, rendered by the real components in every language, into
// the built index.html (after `vite build` and `vite build --ssr`): the
// markup of every language in one JSON script element (text to the HTML
// parser: only the language shown is parsed as HTML), which the document's
// inline script puts into the root before the first paint. The page's code, which the entry imports
// only after that paint, is fetched from the start (a module preload). Run by
// `npm run build`.
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";

const here = path.dirname(new URL(import.meta.url).pathname);
const dist = path.join(here, "../dist");
const entry = path.join(here, "../dist-prerender/entry.js");
const PAGES_ID = "brevalo-first-paint";
const ROOT = '<div id="root"';

function fail(message) {
  console.error(`prerender: ${message}`);
  process.exit(1);
}

/** The theme button's markup in `markup` (buttons do not nest). */
function themeButton(markup, code) {
  const at = markup.indexOf('data-testid="theme-toggle"');
  const start = markup.lastIndexOf("<button", at);
  const end = markup.indexOf("</button>", at);
  if (at < 0 || start < 0 || end < 0) fail(`no theme button on the ${code} page`);
  return markup.slice(start, end + "</button>".length);
}

const readTexts = (code) =>
  JSON.parse(
    fs.readFileSync(path.join(dist, "locales", code, "translation.json"), "utf8"),
  );

const indexPath = path.join(dist, "index.html");
const html = fs.readFileSync(indexPath, "utf8");
if (html.includes(`id="${PAGES_ID}"`)) fail("index.html is rendered already");
const at = html.indexOf(ROOT);
if (at < 0) fail(`no ${ROOT}> in index.html`);

const entryScript = html.match(/<script type="module" crossorigin src="\/(assets\/[^"]+\.js)"><\/script>/);
if (!entryScript) fail("no entry script in index.html");
const code = fs.readFileSync(path.join(dist, entryScript[1]), "utf8");
const boot = code.match(/boot-[\w-]+\.js/);
if (!boot) fail(`${entryScript[1]} imports no boot chunk`);
// WebKit holds back the first paint while the text's web fonts load: the
// Latin faces of the interface font (every language's page has Latin text)
// are fetched from the start too.
const fonts = fs
  .readdirSync(path.join(dist, "assets"))
  .filter((name) => /^inter-latin-\d+-normal-[\w-]+\.woff2$/.test(name));
if (fonts.length === 0) fail("no Latin faces of Inter among the assets");
const preload =
  `\n    <link rel="modulepreload" crossorigin href="/assets/${boot[0]}">` +
  fonts
    .map(
      (name) =>
        `\n    <link rel="preload" as="font" type="font/woff2" crossorigin href="/assets/${name}">`,
    )
    .join("");

const { renderMainPage } = await import(pathToFileURL(entry).href);
const codes = fs
  .readdirSync(path.join(dist, "locales"))
  .filter((code) => /^[A-Za-z_]+$/.test(code))
  .sort();
if (!codes.includes("en")) fail("no English texts");
const english = readTexts("en");
const pages = {};
for (const code of codes) {
  const markup = await renderMainPage(code, readTexts(code), english, "dark");
  if (!markup.includes("brevalo-home-toolbar")) {
    fail(`the ${code} page has no toolbar`);
  }
  // The light page differs in the theme button alone: its light form is
  // kept on its own, and the document swaps it in.
  const light = await renderMainPage(code, readTexts(code), english, "light");
  const darkButton = themeButton(markup, code);
  const lightButton = themeButton(light, code);
  if (markup.replace(darkButton, lightButton) !== light) {
    fail(`the ${code} page differs between the themes beyond the theme button`);
  }
  pages[code] = { page: markup, light: lightButton };
}
// "<" escaped: nothing in the text can end the script element.
const pagesScript =
  `<script type="application/json" id="${PAGES_ID}">` +
  JSON.stringify(pages).replace(/</g, "\\u003c") +
  "</script>";
const afterEntry = entryScript.index + entryScript[0].length;
fs.writeFileSync(
  indexPath,
  html.slice(0, afterEntry) +
    preload +
    html.slice(afterEntry, at) +
    pagesScript +
    "\n    " +
    html.slice(at),
);
// The other routes' documents (copies of index.html) start the page's code
// at once: they get the preload alone.
for (const name of fs.readdirSync(dist)) {
  if (!name.endsWith(".html") || name === "index.html") continue;
  const file = path.join(dist, name);
  const text = fs.readFileSync(file, "utf8");
  const end = text.indexOf(entryScript[0]);
  if (end < 0) continue;
  const cut = end + entryScript[0].length;
  fs.writeFileSync(file, text.slice(0, cut) + preload + text.slice(cut));
}
const sizes = Object.values(pages).map((p) => p.page.length);
console.log(
  `prerender: ${codes.length} languages, ${Math.min(...sizes)} to ` +
    `${Math.max(...sizes)} characters each`,
);
// The bridge stand-in may still hold timers of the stores made above.
process.exit(0);

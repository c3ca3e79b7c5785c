#!/usr/bin/env node
// W5 the way the main page drives it: a real brevalo-serve on the loopback,
// every file handed over with HandleFile in one batch request (as the page's
// bridge sends the calls it makes together), then Convert, and the
// completion events read from the event stream until every file is done.
//
//   node bench/w5_serve.mjs LIST OUTDIR
//
// LIST holds one source path a line; outputs are WebP q80 in OUTDIR. The
// server runs in a fresh home (BREVALO_SERVE names the program, default
// build/brevalo-serve). Prints the time from the first HandleFile to the
// last completion in milliseconds; exits non-zero when a file failed.
import { randomUUID } from "node:crypto";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { startServe } from "./serve.mjs";

const [listFile, outDir] = process.argv.slice(2);
if (!listFile || !outDir) {
  console.error("usage: w5_serve.mjs LIST OUTDIR");
  process.exit(2);
}
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const files = fs.readFileSync(listFile, "utf8").split("\n").filter(Boolean);
const home = fs.mkdtempSync(path.join(os.tmpdir(), "brevalo-w5-"));

const serve = startServe(
  process.env.BREVALO_SERVE ?? path.join(root, "build/brevalo-serve"),
  home,
);
const server = serve.child;

try {
  const address = new URL(await serve.url);
  const token = address.searchParams.get("token");
  const origin = address.origin;
  const headers = {
    "Content-Type": "application/json",
    "X-Brevalo-Token": token,
  };
  const call = async (name, ...args) => {
    const response = await fetch(`${origin}/__bridge/call`, {
      method: "POST",
      headers,
      body: JSON.stringify({ name, args }),
    });
    const answer = await response.json();
    if (answer.error !== undefined) throw new Error(`${name}: ${answer.error}`);
    return answer.result;
  };

  const config = await call("config.Config.GetAppConfig");
  Object.assign(config, {
    target: "webp",
    quality: 80,
    outDir,
    overwritetarget: false,
    sizes: null,
    libvipscmdpath: "",
  });
  await call("config.Config.SetConfig", JSON.stringify(config));

  // The event stream, open before the run as the page's is.
  const events = await fetch(`${origin}/__bridge/events`, { headers });
  const reader = events.body.getReader();
  const decoder = new TextDecoder();
  let finished = 0;
  let failed = 0;
  let allDone;
  const done = new Promise((resolve) => (allDone = resolve));
  (async () => {
    let text = "";
    for (;;) {
      const { value, done: ended } = await reader.read();
      if (ended) return;
      text += decoder.decode(value, { stream: true });
      let end;
      while ((end = text.indexOf("\n\n")) >= 0) {
        const frame = text.slice(0, end);
        text = text.slice(end + 2);
        const name = frame.match(/^event: (.*)$/m)?.[1];
        const data = frame.match(/^data: (.*)$/m)?.[1];
        if (name === "conversion:complete") finished++;
        if (name === "notify" && JSON.parse(data).id !== undefined) {
          finished++;
          failed++;
        }
        if (finished === files.length) allDone();
      }
    }
  })();

  const started = performance.now();
  // The page's HandleFile description of each row.
  const calls = files.map((file) => {
    const base = path.basename(file);
    const dot = base.lastIndexOf(".");
    const ext = base.slice(dot + 1).toLowerCase();
    const description = {
      path: file,
      preview: file,
      ext,
      type: ext,
      id: randomUUID(),
      name: base.slice(0, dot),
    };
    return {
      name: "image.FileManager.HandleFile",
      args: [JSON.stringify(description)],
    };
  });
  const batch = await fetch(`${origin}/__bridge/batch`, {
    method: "POST",
    headers,
    body: JSON.stringify({ calls }),
  });
  if (!batch.ok) throw new Error(`batch refused: ${await batch.text()}`);
  const refused = (await batch.text())
    .split("\n")
    .filter(Boolean)
    .map((line) => JSON.parse(line))
    .filter((outcome) => outcome.error !== undefined);
  if (refused.length > 0) {
    throw new Error(
      `${refused.length} files refused, first: ${refused[0].error}`,
    );
  }
  const convert = call("image.FileManager.Convert");
  await done;
  await convert;
  const ms = performance.now() - started;
  console.log(
    `w5 serve: ${files.length} files, ${failed} failed, ${ms.toFixed(0)} ms`,
  );
  process.exitCode = failed === 0 ? 0 : 1;
  await reader.cancel();
} finally {
  server.kill("SIGTERM");
  fs.rmSync(home, { recursive: true, force: true });
}

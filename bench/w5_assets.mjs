#!/usr/bin/env node
// The W5 corpus: web assets made from the benchmark's photos and artwork with
// sharp (libvips): COUNT files (default 2000), half PNGs from 64 to 512 px
// wide, half JPEGs (q80) of 20 to 200 KB, the sizes spread evenly. Made once;
// a LIST that already names COUNT files is kept.
//
//   node bench/w5_assets.mjs SOURCES_LIST OUTDIR LIST [COUNT]
import fs from "node:fs";
import path from "node:path";
import sharp from "sharp";

const [sourcesList, outDir, listFile, countText] = process.argv.slice(2);
const count = Number(countText ?? 2000);
if (fs.existsSync(listFile)) {
  const have = fs.readFileSync(listFile, "utf8").split("\n").filter(Boolean);
  if (have.length === count && have.every((f) => fs.existsSync(f)))
    process.exit(0);
}
const sources = fs
  .readFileSync(sourcesList, "utf8")
  .split("\n")
  .filter(Boolean);
fs.mkdirSync(outDir, { recursive: true });
sharp.concurrency(2);

// Each source once at 1600 px wide, kept decoded, so the assets cost a
// resize and an encode each.
const masters = [];
for (const source of sources) {
  const { data, info } = await sharp(source)
    .resize({ width: 1600, withoutEnlargement: true })
    .raw()
    .toBuffer({ resolveWithObject: true });
  masters.push({ data, info });
}
const fromMaster = (m) =>
  sharp(m.data, {
    raw: {
      width: m.info.width,
      height: m.info.height,
      channels: m.info.channels,
    },
  });

const made = [];
for (let i = 0; i < count; i++) {
  const master = masters[i % masters.length];
  const fraction = (i >> 1) / Math.max(1, (count >> 1) - 1);
  const name = path.join(outDir, `asset-${String(i).padStart(5, "0")}`);
  if (i % 2 === 0) {
    const width = Math.round(64 + fraction * (512 - 64));
    await fromMaster(master).resize({ width }).png().toFile(`${name}.png`);
    made.push(`${name}.png`);
    continue;
  }
  // A JPEG near the wanted size: the width scaled until it lands within 10%.
  const wanted = (20 + fraction * 180) * 1024;
  let width = 800;
  let data;
  for (let step = 0; step < 8; step++) {
    data = await fromMaster(master)
      .resize({ width: Math.min(width, master.info.width) })
      .jpeg({ quality: 80 })
      .toBuffer();
    const ratio = wanted / data.length;
    if (Math.abs(ratio - 1) < 0.1 || width >= master.info.width) break;
    width = Math.max(16, Math.round(width * Math.sqrt(ratio)));
  }
  fs.writeFileSync(`${name}.jpg`, data);
  made.push(`${name}.jpg`);
}
fs.writeFileSync(listFile, made.join("\n") + "\n");
const bytes = made.reduce((sum, f) => sum + fs.statSync(f).size, 0);
console.log(
  `w5 assets: ${made.length} files, ${(bytes / 2 ** 20).toFixed(1)} MB in ${outDir}`,
);

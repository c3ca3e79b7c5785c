// mozjpeg through sharp over a quality grid, for bench/quality:
//   node quality_sharp.mjs REFERENCE.png OUTDIR QUALITY...
// The reference is decoded once; each line: quality, path, bytes, CPU
// milliseconds of the encode (one libvips thread).
import fs from "node:fs";
import sharp from "sharp";

sharp.concurrency(1);
sharp.cache(false);
const [ref, outDir, ...qualities] = process.argv.slice(2);
const { data, info } = await sharp(ref)
  .raw()
  .toBuffer({ resolveWithObject: true });
const raw = { width: info.width, height: info.height, channels: info.channels };
for (const q of qualities) {
  const start = process.cpuUsage();
  const out = await sharp(data, { raw })
    .jpeg({ quality: Number(q), mozjpeg: true })
    .toBuffer();
  const used = process.cpuUsage(start);
  const file = `${outDir}/${q}.jpg`;
  fs.writeFileSync(file, out);
  console.log(
    [q, file, out.length, ((used.user + used.system) / 1000).toFixed(1)].join(
      "\t",
    ),
  );
}

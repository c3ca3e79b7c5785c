// The sharp reference of the benchmark: the same outputs as the workload,
// two images in flight.
//
//   node sharp.mjs W1|W2|W4 LIST OUTDIR
import { readFileSync } from "node:fs";
import { basename, extname, join } from "node:path";
import sharp from "sharp";

const [workload, listPath, outDir] = process.argv.slice(2);
const files = readFileSync(listPath, "utf8").split("\n").filter(Boolean);
const inFlight = 2;

async function convert(file, index) {
  const name = `${basename(file, extname(file))}-${index}`;
  const input = sharp(file);
  const jobs = [];
  if (workload === "W4") {
    jobs.push(
      input
        .clone()
        .jpeg({ quality: 75 })
        .toFile(join(outDir, `${name}.jpg`)),
    );
  } else {
    jobs.push(
      input
        .clone()
        .webp({ quality: 80 })
        .toFile(join(outDir, `${name}.webp`)),
    );
  }
  if (workload === "W2") {
    jobs.push(
      input
        .clone()
        .resize({ width: 800, fit: "inside", withoutEnlargement: true })
        .webp({ quality: 80 })
        .toFile(join(outDir, `${name}-800x0.webp`)),
    );
    jobs.push(
      input
        .clone()
        .resize({ width: 400, height: 400, fit: "cover" })
        .webp({ quality: 80 })
        .toFile(join(outDir, `${name}-400x400.webp`)),
    );
  }
  await Promise.all(jobs);
}

const start = process.hrtime.bigint();
let next = 0;
async function worker() {
  while (next < files.length) {
    const index = next++;
    await convert(files[index], index);
  }
}
await Promise.all(Array.from({ length: inFlight }, worker));
const ms = Number((process.hrtime.bigint() - start) / 1000000n);
console.log(`sharp ${workload}: ${files.length} files, ${ms} ms`);

import fs from "node:fs";
import path from "node:path";
import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

const here = path.dirname(new URL(import.meta.url).pathname);

// `--mode mock` (or a tree without the shell's bridge yet) swaps the bridge
// for the in-memory stand-in, to look at the pages in a plain browser.
export default defineConfig(({ mode }) => {
  const mockBridge =
    mode === "mock" || !fs.existsSync(path.join(here, "src/bridge/index.ts"));
  return {
    plugins: [react()],
    resolve: {
      alias: mockBridge
        ? [
            {
              find: /^(\.\.\/)+bridge$/,
              replacement: path.join(here, "src/testing/mockBridge.ts"),
            },
          ]
        : [],
    },
    build: {
      outDir: "dist",
      emptyOutDir: true,
      assetsInlineLimit: 0,
      chunkSizeWarningLimit: 1500,
    },
    test: {
      include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
      setupFiles: ["src/testing/setup.ts"],
    },
  };
});

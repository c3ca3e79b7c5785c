import fs from "node:fs";
import path from "node:path";
import { defineConfig, type Plugin } from "vitest/config";
import react from "@vitejs/plugin-react";

const here = path.dirname(new URL(import.meta.url).pathname);

// Every route is the same single-page document. The asset server finds
// "/settings" as "settings.html", so each route gets a copy of index.html.
const ROUTE_DOCUMENTS = ["settings", "analytics", "about", "404"];

function routeDocuments(): Plugin {
  return {
    name: "brevalo-route-documents",
    apply: "build",
    writeBundle(options) {
      const dir = options.dir ?? path.join(here, "dist");
      const index = path.join(dir, "index.html");
      if (!fs.existsSync(index)) return;
      for (const route of ROUTE_DOCUMENTS) {
        fs.copyFileSync(index, path.join(dir, `${route}.html`));
      }
    },
  };
}

// `--mode mock` swaps the bridge for the in-memory stand-in, to look at the
// pages in a plain browser without a backend. The build-time rendering of the
// main page (`--ssr`, scripts/prerender.mjs) uses it too: it draws the page
// before anything is loaded and must reach no backend. Unit tests mock the
// bridge themselves.
export default defineConfig(({ mode, isSsrBuild }) => {
  const mockBridge = mode === "mock" || isSsrBuild === true;
  return {
    plugins: [react(), routeDocuments()],
    resolve: {
      alias: mockBridge
        ? [
            {
              find: /^(\.{1,2}\/)+bridge$/,
              replacement: path.join(here, "src/testing/mockBridge.ts"),
            },
          ]
        : [],
    },
    build: {
      outDir: isSsrBuild ? "dist-prerender" : "dist",
      emptyOutDir: true,
      assetsInlineLimit: 0,
      chunkSizeWarningLimit: 1500,
    },
    test: {
      include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
      setupFiles: ["src/testing/setup.ts"],
      // The machine is shared and often loaded: wait generously.
      testTimeout: 30_000,
    },
  };
});

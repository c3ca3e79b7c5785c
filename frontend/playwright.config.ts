import os from "node:os";
import { defineConfig } from "@playwright/test";

// End-to-end tests: the real pages and backend under brevalo-serve (started
// by e2e/fixtures.ts), driven in Debian's Chromium. Playwright gives every
// browser launch a new, empty profile folder.
export default defineConfig({
  testDir: "e2e",
  testMatch: /.*\.e2e\.ts$/,
  timeout: 30_000,
  // One worker per core: each test runs its own brevalo-serve and browser.
  workers: Math.max(1, os.availableParallelism()),
  reporter: [["list"]],
  outputDir: "test-results",
  use: {
    browserName: "chromium",
    headless: true,
    launchOptions: {
      executablePath: process.env.BREVALO_CHROMIUM ?? "/usr/bin/chromium",
      args: [
        "--disable-gpu",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--no-first-run",
      ],
    },
  },
});

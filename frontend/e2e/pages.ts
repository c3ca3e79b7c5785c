/** Helpers shared by the pages' end-to-end tests. */
import { expect, type Page } from "@playwright/test";
import type { Serve } from "./fixtures";

/** Page loads under brevalo-serve can take several seconds on a busy machine. */
export const LOAD_TIMEOUT = 30_000;

/**
 * Waits until the live page is mounted (the main page drawn at build time
 * shows earlier, inert) and the frame is drawn (the sidebar) or, with
 * `selector`, that element.
 */
export async function ready(page: Page, selector = '[data-testid="sidebar"]') {
  await expect(page.locator("#root[data-mounted]")).toBeAttached({
    timeout: LOAD_TIMEOUT,
  });
  await expect(page.locator(selector).first()).toBeVisible({
    timeout: LOAD_TIMEOUT,
  });
}

export async function open(page: Page, url: string, selector?: string) {
  await page.goto(url);
  await ready(page, selector);
}

export async function reload(page: Page, selector?: string) {
  await page.reload();
  await ready(page, selector);
}

/** Drops paths on the home view the way a file manager's drag carries them. */
export async function dropPaths(page: Page, paths: string[]) {
  const uris = paths.map((p) => `file://${encodeURI(p)}`).join("\r\n");
  const data = await page.evaluateHandle((text) => {
    const transfer = new DataTransfer();
    transfer.setData("text/uri-list", text);
    return transfer;
  }, uris);
  const view = page.getByTestId("home-view");
  await view.dispatchEvent("dragover", { dataTransfer: data });
  await view.dispatchEvent("drop", { dataTransfer: data });
}

/** Calls a bound operation over the server's bridge, as the page does. */
export async function bridgeCall(
  serve: Serve,
  name: string,
  ...args: unknown[]
) {
  const response = await fetch(`${serve.origin}/__bridge/call`, {
    method: "POST",
    headers: {
      "Content-Type": "application/json",
      "X-Brevalo-Token": serve.token,
    },
    body: JSON.stringify({ name, args }),
  });
  const answer = (await response.json()) as { result?: any; error?: string };
  if (answer.error) throw new Error(answer.error);
  return answer.result;
}

import type { Request } from "@playwright/test";

export type BridgeCall = { name: string; args: unknown[] };

/**
 * The bridge calls one request of the page carries: a single call, or every
 * call of a batch (the page's bridge sends the calls of one task together).
 */
export function bridgeCalls(request: Request): BridgeCall[] {
  const body = request.postData();
  if (!body) return [];
  try {
    const url = request.url();
    if (url.endsWith("/__bridge/call")) return [JSON.parse(body)];
    if (url.endsWith("/__bridge/batch")) return JSON.parse(body).calls ?? [];
  } catch {
    // Not JSON: no call of the page's.
  }
  return [];
}

/** The first call of `name` in a request, if it carries one. */
export function callOf(request: Request, name: string): BridgeCall | undefined {
  return bridgeCalls(request).find((call) => call.name === name);
}

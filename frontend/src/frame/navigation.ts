/** The three views of the main document, chosen by its `page` parameter. */
export type PageKey = "home" | "analytics" | "settings";

export type NavEntry = { key: PageKey; route: string; titleKey: string };

/** Sidebar entries, in the order shown. */
export const NAV_ENTRIES: readonly NavEntry[] = [
  { key: "home", route: "/?page=home", titleKey: "conversion" },
  { key: "analytics", route: "/?page=analytics", titleKey: "analytics" },
  { key: "settings", route: "/?page=settings", titleKey: "settings" },
];

/** The view that a `page` value selects; a missing or unknown value is home. */
export function resolvePage(value: string | null): PageKey {
  return value === "analytics" || value === "settings" ? value : "home";
}

/**
 * The sidebar entry to highlight: on the main document the one its `page`
 * parameter selects, on the standalone views their own, elsewhere none.
 */
export function activeEntry(pathname: string, search: string): PageKey | null {
  const path = pathname.replace(/\/+$/, "") || "/";
  if (path === "/") return resolvePage(new URLSearchParams(search).get("page"));
  if (path === "/settings") return "settings";
  if (path === "/analytics") return "analytics";
  return null;
}

/**
 * Shows the settings view's plugin tab without reloading the document (the
 * file list stays): the router follows the history entry.
 */
export function openPluginSettings(): void {
  window.history.pushState(null, "", "/?page=settings&tab=plugin");
  window.dispatchEvent(new PopStateEvent("popstate"));
}

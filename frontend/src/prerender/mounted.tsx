import { useLayoutEffect, type ReactNode } from "react";

/**
 * Set on the root element once the live page is mounted: until then the
 * root shows the build-time copy of the main page, inert. Tests and the
 * start-up trace wait for it.
 */
export const MOUNTED_ATTRIBUTE = "data-mounted";

/** Makes `root` live and marks it mounted. */
export function markMounted(root: HTMLElement): void {
  root.removeAttribute("inert");
  root.setAttribute(MOUNTED_ATTRIBUTE, "");
}

/**
 * Renders `children` and marks `root` mounted in the same commit that puts
 * them in place of the static copy, before the next paint.
 */
export function Mounted({
  root,
  children,
}: {
  root: HTMLElement;
  children: ReactNode;
}) {
  useLayoutEffect(() => markMounted(root), [root]);
  return children;
}

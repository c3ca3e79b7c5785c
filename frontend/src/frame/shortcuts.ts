import { useEffect } from "react";
import { useNavigate } from "react-router-dom";

type KeyInfo = Pick<
  KeyboardEvent,
  "key" | "code" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey"
>;

const TARGETS: ReadonlyArray<{ key: string; code: string; route: string }> = [
  { key: "1", code: "Digit1", route: "/?page=home" },
  { key: "2", code: "Digit2", route: "/?page=analytics" },
  { key: "3", code: "Digit3", route: "/?page=settings" },
  { key: ",", code: "Comma", route: "/?page=settings" },
];

export function isMacPlatform(): boolean {
  return /mac/i.test(navigator.platform || navigator.userAgent);
}

/**
 * The route of a navigation shortcut, or null. Mod is Command on macOS and
 * Control elsewhere; the other modifiers must be up. The key is matched by
 * its character, or by its position for layouts where the digit needs Shift.
 */
export function shortcutRoute(event: KeyInfo, mac: boolean): string | null {
  const mod = mac
    ? event.metaKey && !event.ctrlKey
    : event.ctrlKey && !event.metaKey;
  if (!mod || event.altKey || event.shiftKey) return null;
  const byKey = TARGETS.find((t) => t.key === event.key);
  const target = byKey ?? TARGETS.find((t) => t.code === event.code);
  return target ? target.route : null;
}

/** Mod+1 home, Mod+2 analytics, Mod+3 and Mod+comma settings. */
export function useNavigationShortcuts(): void {
  const navigate = useNavigate();
  useEffect(() => {
    const mac = isMacPlatform();
    const onKeyDown = (event: KeyboardEvent) => {
      const route = shortcutRoute(event, mac);
      if (!route) return;
      event.preventDefault();
      navigate(route);
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [navigate]);
}

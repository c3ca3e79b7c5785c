import { describe, expect, it } from "vitest";
import { activeEntry, resolvePage } from "./navigation";
import { shortcutRoute } from "./shortcuts";

describe("resolvePage", () => {
  it.each([
    ["home", "home"],
    ["analytics", "analytics"],
    ["settings", "settings"],
    ["about", "home"],
    ["Settings", "home"],
    ["", "home"],
    [null, "home"],
  ])("page=%j shows %s", (value, page) => {
    expect(resolvePage(value)).toBe(page);
  });
});

describe("activeEntry", () => {
  it.each([
    ["/", "", "home"],
    ["/", "?page=analytics", "analytics"],
    ["/", "?page=settings&x=1", "settings"],
    ["/", "?page=about", "home"],
    ["/settings", "", "settings"],
    ["/analytics/", "", "analytics"],
    ["/about", "", null],
  ])("%s%s highlights %s", (pathname, search, entry) => {
    expect(activeEntry(pathname, search)).toBe(entry);
  });
});

describe("shortcutRoute", () => {
  const key = (over: Partial<KeyboardEvent>) =>
    ({
      key: "",
      code: "",
      ctrlKey: false,
      metaKey: false,
      altKey: false,
      shiftKey: false,
      ...over,
    }) as KeyboardEvent;

  it.each([
    [{ key: "1", code: "Digit1", ctrlKey: true }, "/?page=home"],
    [{ key: "2", code: "Digit2", ctrlKey: true }, "/?page=analytics"],
    [{ key: "3", code: "Digit3", ctrlKey: true }, "/?page=settings"],
    [{ key: ",", code: "Comma", ctrlKey: true }, "/?page=settings"],
    // A layout whose digit row needs Shift still matches by key position.
    [{ key: "&", code: "Digit1", ctrlKey: true }, "/?page=home"],
    [{ key: "4", code: "Digit4", ctrlKey: true }, null],
    [{ key: "1", code: "Digit1" }, null],
    [{ key: "1", code: "Digit1", metaKey: true }, null],
    [{ key: "1", code: "Digit1", ctrlKey: true, shiftKey: true }, null],
    [{ key: "1", code: "Digit1", ctrlKey: true, altKey: true }, null],
  ])("off macOS %j goes to %s", (event, route) => {
    expect(shortcutRoute(key(event), false)).toBe(route);
  });

  it.each([
    [{ key: "2", code: "Digit2", metaKey: true }, "/?page=analytics"],
    [{ key: ",", code: "Comma", metaKey: true }, "/?page=settings"],
    [{ key: "2", code: "Digit2", ctrlKey: true }, null],
  ])("on macOS %j goes to %s", (event, route) => {
    expect(shortcutRoute(key(event), true)).toBe(route);
  });
});

// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from "vitest";

const mantine = vi.hoisted(() => ({ show: vi.fn() }));
vi.mock("@mantine/notifications", () => ({
  notifications: { show: mantine.show },
}));

import { notifyError, notifySuccess } from "../notify/notify";
import { ThemeStore, readStoredTheme } from "./themeStore";

describe("theme", () => {
  beforeEach(() => {
    localStorage.clear();
    document.documentElement.className = "";
  });

  it.each([
    [null, "dark"],
    ["dark", "dark"],
    ["light", "light"],
    ["blue", "dark"],
  ])("stored %j starts as %s", (stored, theme) => {
    if (stored !== null) localStorage.setItem("theme", stored);
    expect(readStoredTheme()).toBe(theme);
    expect(new ThemeStore().theme).toBe(theme);
  });

  it("stores the chosen theme and makes it the root element's only theme class", () => {
    const store = new ThemeStore();
    document.documentElement.classList.add("dark", "other");
    store.setTheme("light");
    expect(localStorage.getItem("theme")).toBe("light");
    expect([...document.documentElement.classList].sort()).toEqual([
      "light",
      "other",
    ]);
    store.toggle();
    expect(localStorage.getItem("theme")).toBe("dark");
    expect([...document.documentElement.classList].sort()).toEqual([
      "dark",
      "other",
    ]);
  });

  it("writes nothing until a theme is chosen", () => {
    new ThemeStore();
    expect(localStorage.length).toBe(0);
  });
});

describe("notifications", () => {
  beforeEach(() => {
    localStorage.clear();
    mantine.show.mockClear();
  });

  const shown = () => mantine.show.mock.calls.at(-1)![0];

  it("take the dark look with the page background colour as text while the stored theme is dark", () => {
    localStorage.setItem("theme", "dark");
    notifySuccess("saved");
    expect(shown()).toMatchObject({
      message: "saved",
      color: "teal",
      style: {
        borderRadius: 10,
        fontSize: 14,
        background: "var(--brevalo-content-bg-dark)",
        color: "var(--brevalo-page-bg-light)",
      },
    });
    expect(shown().style.fontFamily).toMatch(/system-ui.*sans-serif$/);
  });

  it("take the light look otherwise, and keep the look they were shown with", () => {
    notifyError("failed");
    const first = shown();
    expect(first).toMatchObject({
      message: "failed",
      color: "red",
      style: {
        borderRadius: 10,
        fontSize: 14,
        background: "var(--brevalo-page-bg-light)",
      },
    });
    localStorage.setItem("theme", "dark");
    notifyError("again");
    expect(first.style.background).toBe("var(--brevalo-page-bg-light)");
    expect(shown().style.background).toBe("var(--brevalo-content-bg-dark)");
  });
});

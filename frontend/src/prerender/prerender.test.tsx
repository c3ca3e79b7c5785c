// @vitest-environment jsdom
import { act } from "@testing-library/react";
import { StrictMode } from "react";
import { hydrateRoot, type Root } from "react-dom/client";
import { afterEach, describe, expect, it, vi } from "vitest";
import english from "../../public/locales/en/translation.json";
import german from "../../public/locales/de/translation.json";

// The backend never answers: the live page's first render is the state
// before anything has loaded, as in the window.
const bridge = vi.hoisted(() => {
  const never = () => new Promise<never>(() => {});
  return {
    call: vi.fn(never),
    EventsOn: vi.fn(() => () => {}),
    OnFileDrop: vi.fn(),
    WindowIsMaximised: vi.fn(never),
    Config: {
      GetAppConfig: vi.fn(never),
      CheckVersion: vi.fn(never),
      GetVersion: vi.fn(never),
      GetDefaultOutDir: vi.fn(never),
      SetConfig: vi.fn(never),
    },
    App: { GOOS: vi.fn(never), WindowControls: vi.fn(never) },
    Libvips: { CheckVipsVersion: vi.fn(never) },
    Stat: { GetStats: vi.fn(never) },
    FileManager: { LastRun: vi.fn(never) },
  };
});
vi.mock("../bridge", () => bridge);

import { App } from "../App";
import { RootStore } from "../stores/RootStore";
import { renderMainPage } from "./entry";
import { Mounted } from "./mounted";

// The hydrated page is unmounted before the next test: React's scheduler
// must not run on after the test environment is gone.
let hydrated: Root | undefined;

afterEach(() => {
  act(() => hydrated?.unmount());
  hydrated = undefined;
  document.body.innerHTML = "";
  localStorage.clear();
  vi.restoreAllMocks();
});

describe("the main page drawn at build time", () => {
  it.each([
    ["en", english, "Preferences"],
    ["de", german, "Voreinstellungen"],
  ])("is the main page in %s", async (code, texts, preferences) => {
    const root = document.createElement("div");
    root.innerHTML = await renderMainPage(code, texts, english);
    expect(root.querySelector(".brevalo-home-toolbar")).not.toBeNull();
    expect(root.querySelector('[data-testid="sidebar"]')).not.toBeNull();
    expect(root.textContent).toContain(preferences);
  });

  it.each([
    ["en", "dark", english],
    ["de", "light", german],
  ] as const)(
    "is what the live page first draws (%s, %s): it hydrates without a mismatch and goes live",
    async (code, theme, texts) => {
      localStorage.setItem("theme", theme);
      const root = document.createElement("div");
      root.innerHTML = await renderMainPage(code, texts, english, theme);
      root.setAttribute("inert", "");
      document.body.append(root);
      const problems: unknown[] = [];
      vi.spyOn(console, "error").mockImplementation((...args) =>
        problems.push(args.map(String).join(" ")),
      );
      await act(async () => {
        hydrated = hydrateRoot(
          root,
          <StrictMode>
            <Mounted root={root}>
              <App store={new RootStore()} />
            </Mounted>
          </StrictMode>,
          { onRecoverableError: (error) => problems.push(String(error)) },
        );
      });
      expect(problems).toEqual([]);
      expect(root.querySelector(".brevalo-home-toolbar")).not.toBeNull();
      expect(root.hasAttribute("data-mounted")).toBe(true);
      expect(root.hasAttribute("inert")).toBe(false);
    },
  );
});

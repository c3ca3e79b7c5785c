// @vitest-environment jsdom
import { MantineProvider } from "@mantine/core";
import {
  act,
  cleanup,
  fireEvent,
  render,
  screen,
  waitFor,
  within,
} from "@testing-library/react";
import i18next from "i18next";
import { initReactI18next } from "react-i18next";
import { MemoryRouter, useLocation } from "react-router-dom";
import {
  afterEach,
  beforeAll,
  beforeEach,
  describe,
  expect,
  it,
  vi,
} from "vitest";
import english from "../../public/locales/en/translation.json";

const bridge = vi.hoisted(() => ({
  EventsOn: vi.fn(() => () => {}),
  OnFileDrop: vi.fn(),
  Quit: vi.fn(),
  WindowMinimise: vi.fn(),
  WindowMaximise: vi.fn(),
  WindowToggleMaximise: vi.fn(),
  WindowIsMaximised: vi.fn(async () => false),
  BrowserOpenURL: vi.fn(),
  Config: {
    GetAppConfig: vi.fn(async () => ({})),
    CheckVersion: vi.fn(async () => ""),
    GetVersion: vi.fn(async () => "1.1.9"),
    GetDefaultOutDir: vi.fn(async () => "/home/user/Brevalo"),
    SetConfig: vi.fn(async () => null),
  },
  App: {
    GOOS: vi.fn(async () => "linux"),
    WindowControls: vi.fn(async () => ({
      os: "linux",
      layout: "appmenu:close",
    })),
  },
  Libvips: { CheckVipsVersion: vi.fn(async () => "") },
  Stat: {
    GetStats: vi.fn(async () => ({
      byteCount: 1536,
      imageCount: 7,
      timeCount: 12_500,
    })),
    GetHistory: vi.fn(async () => ({ runs: [] })),
  },
  FileManager: {
    LastRun: vi.fn(async () => ({
      count: 0,
      backups: 0,
      noTrash: 0,
      time: 0,
    })),
  },
}));
vi.mock("../bridge", () => bridge);

import { App, AppRoutes } from "../App";
import { notifyError } from "../notify/notify";
import { SUPPORT_URL } from "../env";
import { RootStoreProvider } from "../stores/context";
import { RootStore } from "../stores/RootStore";

let location = "";
function LocationProbe() {
  const current = useLocation();
  location = current.pathname + current.search;
  return null;
}

function renderAt(path: string) {
  const store = new RootStore();
  render(
    <MantineProvider env="test">
      <RootStoreProvider store={store}>
        <MemoryRouter initialEntries={[path]}>
          <AppRoutes />
          <LocationProbe />
        </MemoryRouter>
      </RootStoreProvider>
    </MantineProvider>,
  );
  return store;
}

/** Views other than the main page load their code on demand. */
const LOADED = { timeout: 10_000 };

const section = (page: string) =>
  document.querySelector<HTMLElement>(`section[data-page="${page}"]`)!;
const visiblePage = () =>
  [...document.querySelectorAll<HTMLElement>("section[data-page]")]
    .filter((s) => !s.hidden)
    .map((s) => s.dataset.page);

beforeAll(async () => {
  await i18next
    .use(initReactI18next)
    .init({ lng: "en", resources: { en: { translation: english } } });
});

beforeEach(() => {
  vi.clearAllMocks();
  localStorage.clear();
});
afterEach(cleanup);

describe("main document", () => {
  it.each([
    ["/", "home"],
    ["/?page=home", "home"],
    ["/?page=analytics", "analytics"],
    ["/?page=settings", "settings"],
    ["/?page=about", "home"],
  ])("%s shows the %s view and keeps the others mounted", (path, page) => {
    renderAt(path);
    expect(visiblePage()).toEqual([page]);
    expect(document.querySelectorAll("section[data-page]")).toHaveLength(3);
  });

  it("switches views through the sidebar without remounting them", async () => {
    renderAt("/?page=home");
    const settings = section("settings");
    // The hidden views are drawn once the shown one has been painted.
    const heading = await within(settings).findByRole(
      "heading",
      { name: "Settings", hidden: true },
      LOADED,
    );

    fireEvent.click(screen.getByTestId("nav-analytics"));
    expect(location).toBe("/?page=analytics");
    expect(visiblePage()).toEqual(["analytics"]);

    fireEvent.click(screen.getByTestId("nav-settings"));
    expect(visiblePage()).toEqual(["settings"]);
    expect(section("settings")).toBe(settings);
    expect(
      within(section("settings")).getByRole("heading", { name: "Settings" }),
    ).toBe(heading);
    expect(
      screen.getByTestId("nav-settings").getAttribute("aria-current"),
    ).toBe("page");
  });

  it("fetches the statistics when the analytics view is drawn and each time it is shown", async () => {
    renderAt("/?page=home");
    await screen.findByText("1.50 KB", {}, { timeout: 10_000 });
    expect(bridge.Stat.GetStats).toHaveBeenCalledTimes(1);
    bridge.Stat.GetStats.mockResolvedValueOnce({
      byteCount: 3072,
      imageCount: 8,
      timeCount: 13_500,
    });
    fireEvent.click(screen.getByTestId("nav-analytics"));
    const view = within(section("analytics"));
    await waitFor(() =>
      expect(view.getByTestId("stat-count-value").textContent).toBe("8"),
    );
    expect(view.getByTestId("stat-saved-value").textContent).toBe("3.00 KB");
    expect(view.getByTestId("stat-time-value").textContent).toBe("13.5S");
    // Hiding it fetches nothing; showing it again does.
    fireEvent.click(screen.getByTestId("nav-home"));
    expect(bridge.Stat.GetStats).toHaveBeenCalledTimes(2);
    fireEvent.click(screen.getByTestId("nav-analytics"));
    await waitFor(() => expect(bridge.Stat.GetStats).toHaveBeenCalledTimes(3));
  });

  it("opened on the analytics view, fetches the statistics once", async () => {
    renderAt("/?page=analytics");
    await screen.findByText("1.50 KB", {}, { timeout: 10_000 });
    expect(bridge.Stat.GetStats).toHaveBeenCalledTimes(1);
  });

  it("goes to the views with the keyboard shortcuts", () => {
    renderAt("/");
    const press = (key: string, code: string) =>
      fireEvent.keyDown(window, { key, code, ctrlKey: true });
    press("2", "Digit2");
    expect(visiblePage()).toEqual(["analytics"]);
    press(",", "Comma");
    expect(visiblePage()).toEqual(["settings"]);
    press("1", "Digit1");
    expect(visiblePage()).toEqual(["home"]);
    press("3", "Digit3");
    expect(location).toBe("/?page=settings");
  });
});

describe("routes", () => {
  it("shows the statistics alone on /analytics and fetches them each time it opens", async () => {
    renderAt("/analytics");
    expect(
      await screen.findByText("1.50 KB", {}, { timeout: 10_000 }),
    ).toBeTruthy();
    expect(document.querySelectorAll("section[data-page]")).toHaveLength(0);
    cleanup();
    renderAt("/analytics");
    await screen.findByText("1.50 KB", {}, { timeout: 10_000 });
    expect(bridge.Stat.GetStats).toHaveBeenCalledTimes(2);
  });

  it("shows the settings alone on /settings with its entry highlighted", async () => {
    renderAt("/settings");
    expect(
      await screen.findByRole("heading", { name: "Settings" }, LOADED),
    ).toBeTruthy();
    expect(
      screen.getByTestId("nav-settings").getAttribute("aria-current"),
    ).toBe("page");
  });

  it("shows the about page inside the frame", async () => {
    renderAt("/about");
    expect(
      await screen.findByRole("heading", { name: "About" }, LOADED),
    ).toBeTruthy();
    expect(screen.getByTestId("sidebar")).toBeTruthy();
  });

  it("answers any other path with the not-found document", async () => {
    renderAt("/nowhere/else");
    expect(
      await screen.findByRole("heading", { name: "404" }, LOADED),
    ).toBeTruthy();
    expect(screen.getByText("This page could not be found.")).toBeTruthy();
    expect(screen.queryByTestId("sidebar")).toBeNull();
  });
});

describe("frame controls", () => {
  it.each([
    ["appmenu:close", [], ["Close"]],
    ["close,minimize,maximize:", ["Close", "Minimise", "Maximise"], []],
    ["menu:minimize,maximize,close", [], ["Minimise", "Maximise", "Close"]],
  ])("on Linux puts the buttons where %j says", async (layout, left, right) => {
    bridge.App.WindowControls.mockResolvedValueOnce({ os: "linux", layout });
    renderAt("/");
    await screen.findByTestId("title-bar");
    const names = (side: string) => {
      const group = screen.queryByTestId(`window-buttons-${side}`);
      return group
        ? within(group)
            .getAllByRole("button")
            .map((b) => b.getAttribute("aria-label"))
        : [];
    };
    expect([names("left"), names("right")]).toEqual([left, right]);
    expect(document.querySelector(".brevalo-light")).toBeNull();
  });

  it("draws the three dots on macOS", async () => {
    bridge.App.WindowControls.mockResolvedValueOnce({
      os: "darwin",
      layout: "appmenu:close",
    });
    renderAt("/");
    await screen.findByTestId("title-bar");
    expect(
      [...document.querySelectorAll(".brevalo-light")].map((b) =>
        b.getAttribute("aria-label"),
      ),
    ).toEqual(["Close", "Minimise", "Maximise"]);
  });

  it("wires the three window buttons and the top strip", async () => {
    bridge.App.WindowControls.mockResolvedValueOnce({
      os: "linux",
      layout: "close,minimize,maximize:",
    });
    renderAt("/");
    fireEvent.click(await screen.findByRole("button", { name: "Close" }));
    expect(bridge.Quit).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole("button", { name: "Minimise" }));
    expect(bridge.WindowMinimise).toHaveBeenCalledTimes(1);

    bridge.WindowIsMaximised.mockResolvedValueOnce(false);
    await act(async () =>
      fireEvent.click(screen.getByRole("button", { name: "Maximise" })),
    );
    expect(bridge.WindowMaximise).toHaveBeenCalledTimes(1);

    bridge.WindowIsMaximised.mockResolvedValueOnce(true);
    await act(async () =>
      fireEvent.doubleClick(screen.getByTestId("title-drag")),
    );
    expect(bridge.WindowToggleMaximise).toHaveBeenCalledTimes(1);
  });

  it("expands the sidebar with the product name in capitals and collapses it again", () => {
    renderAt("/");
    expect(screen.queryByTestId("brand")).toBeNull();
    expect(screen.getByTestId("sidebar").style.width).toBe("83px");
    fireEvent.click(screen.getByTestId("sidebar-expand"));
    expect(screen.getByTestId("brand").textContent).toBe("BREVALO");
    expect(screen.getByTestId("sidebar").style.width).toBe("208px");
    expect(screen.queryByTestId("sidebar-expand")).toBeNull();
    fireEvent.click(screen.getByTestId("sidebar-collapse"));
    expect(screen.queryByTestId("brand")).toBeNull();
  });

  it("switches the theme from the sidebar, naming the current one", () => {
    localStorage.setItem("theme", "dark");
    const { themeStore } = renderAt("/");
    const button = screen.getByTestId("theme-toggle");
    expect(button.getAttribute("aria-label")).toBe("Dark Theme");
    fireEvent.click(button);
    expect(themeStore.theme).toBe("light");
    expect(localStorage.getItem("theme")).toBe("light");
    expect(document.documentElement.classList.contains("light")).toBe(true);
    expect(screen.getByTestId("theme-toggle").getAttribute("aria-label")).toBe(
      "Light Theme",
    );
  });

  it("opens the support page and runs the version check", async () => {
    renderAt("/");
    fireEvent.click(screen.getByTestId("support"));
    expect(bridge.BrowserOpenURL).toHaveBeenCalledWith(SUPPORT_URL);
    vi.spyOn(console, "error").mockImplementation(() => {});
    await act(async () => fireEvent.click(screen.getByTestId("check-version")));
    expect(bridge.Config.CheckVersion).toHaveBeenCalledTimes(1);
  });
});

describe("drawn after the first paint", () => {
  it("shows the tooltip of a compact sidebar entry on hover and hides it on leave", async () => {
    renderAt("/");
    const entry = screen.getByTestId("nav-settings");
    expect(screen.queryByRole("tooltip")).toBeNull();
    fireEvent.mouseEnter(entry);
    const tooltip = await screen.findByRole("tooltip", {}, LOADED);
    expect(tooltip.textContent).toBe("Settings");
    fireEvent.mouseLeave(entry);
    await waitFor(
      () => expect(screen.queryByRole("tooltip")).toBeNull(),
      LOADED,
    );
  });

  it("shows a notification sent before the notification stack was mounted", async () => {
    notifyError("The settings cannot be read");
    render(<App store={new RootStore()} />);
    const note = await screen.findByText(
      "The settings cannot be read",
      {},
      LOADED,
    );
    expect(note.closest(".brevalo-notification-error")).not.toBeNull();
  });
});

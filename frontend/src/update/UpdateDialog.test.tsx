// @vitest-environment jsdom
import { MantineProvider } from "@mantine/core";
import {
  act,
  cleanup,
  fireEvent,
  render,
  screen,
} from "@testing-library/react";
import i18next from "i18next";
import { initReactI18next } from "react-i18next";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import english from "../../public/locales/en/translation.json";

const bridge = vi.hoisted(() => ({ BrowserOpenURL: vi.fn(), Config: {} }));
vi.mock("../bridge", () => bridge);

import { UpdateDialog } from "./UpdateDialog";
import { updateStore } from "./updateCheck";

const release = {
  version: "2.0.0",
  link: "https://example.org/brevalo/2.0.0",
  notes: [1, 2, 3, 4, 5].map((n) => ({
    type: `Feature ${n}`,
    text: `Text ${n}`,
  })),
};

function renderDialog() {
  render(
    <MantineProvider env="test">
      <UpdateDialog />
    </MantineProvider>,
  );
}

beforeAll(async () => {
  await i18next
    .use(initReactI18next)
    .init({ lng: "en", resources: { en: { translation: english } } });
});
afterEach(() => {
  act(() => updateStore.close());
  cleanup();
});

describe("update dialog", () => {
  it("shows the release's changes with the first one open", () => {
    renderDialog();
    act(() => updateStore.open(release));
    expect(screen.getByText("\u{1F38A} New version released")).toBeTruthy();
    const controls = screen
      .getAllByRole("button")
      .filter((b) => b.hasAttribute("aria-expanded"));
    expect(controls.map((c) => c.textContent)).toEqual(
      release.notes.map((n) => n.type),
    );
    expect(controls.map((c) => c.getAttribute("aria-expanded"))).toEqual([
      "true",
      "false",
      "false",
      "false",
      "false",
    ]);
    expect(screen.getByText("Text 1")).toBeTruthy();
  });

  it("opens the download page in the system browser", () => {
    renderDialog();
    act(() => updateStore.open(release));
    fireEvent.click(screen.getByRole("button", { name: "Go to download" }));
    expect(bridge.BrowserOpenURL).toHaveBeenCalledWith(
      "https://example.org/brevalo/2.0.0",
    );
  });

  it("offers no download for a release without a link", () => {
    bridge.BrowserOpenURL.mockClear();
    renderDialog();
    act(() => updateStore.open({ ...release, link: "" }));
    const download = screen.getByRole<HTMLButtonElement>("button", {
      name: "Go to download",
    });
    expect(download.disabled).toBe(true);
    fireEvent.click(download);
    expect(bridge.BrowserOpenURL).not.toHaveBeenCalled();
  });

  it("closes with its close button", () => {
    renderDialog();
    act(() => updateStore.open(release));
    const close = document.querySelector<HTMLButtonElement>(
      ".mantine-Modal-close",
    )!;
    fireEvent.click(close);
    expect(updateStore.release).toBeNull();
    expect(screen.queryByText("Feature 1")).toBeNull();
  });

  it("shows an empty body for a release without changes", () => {
    renderDialog();
    act(() => updateStore.open({ ...release, notes: [] }));
    expect(screen.getByText("\u{1F38A} New version released")).toBeTruthy();
    expect(
      screen
        .queryAllByRole("button")
        .filter((b) => b.hasAttribute("aria-expanded")),
    ).toEqual([]);
  });
});

// @vitest-environment jsdom
import { MantineProvider } from "@mantine/core";
import { cleanup, render, screen, waitFor } from "@testing-library/react";
import i18next from "i18next";
import { initReactI18next } from "react-i18next";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import english from "../../../public/locales/en/translation.json";

const bridge = vi.hoisted(() => ({
  EventsOn: vi.fn(() => () => {}),
  Config: {
    GetAppConfig: vi.fn(async () => ({ libvipscmdpath: "" })),
    GetDefaultOutDir: vi.fn(async () => "/home/user/Brevalo"),
    SetConfig: vi.fn(async () => null),
  },
  App: { GOOS: vi.fn(async () => "linux") },
  Libvips: { CheckVipsVersion: vi.fn(async () => "") },
  Stat: { GetStats: vi.fn() },
}));
vi.mock("../../bridge", () => bridge);

import { RootStoreProvider } from "../../stores/context";
import { RootStore } from "../../stores/RootStore";
import { ProfileSetting } from "./ProfileSetting";

beforeAll(async () => {
  await i18next
    .use(initReactI18next)
    .init({ lng: "en", resources: { en: { translation: english } } });
});
afterEach(cleanup);

describe("engine path field", () => {
  it.each([
    ["linux", "/usr/bin/vips"],
    ["darwin", "/opt/homebrew/bin/vips"],
  ])("on %s suggests %s", async (os, path) => {
    bridge.App.GOOS.mockResolvedValueOnce(os);
    render(
      <MantineProvider env="test">
        <RootStoreProvider store={new RootStore()}>
          <ProfileSetting />
        </RootStoreProvider>
      </MantineProvider>,
    );
    const field = screen.getByRole("textbox", { name: "Configure Libvips" });
    await waitFor(() =>
      expect(field.getAttribute("placeholder")).toBe(
        `Please select the installation path for libvips, such as ${path}`,
      ),
    );
  });
});

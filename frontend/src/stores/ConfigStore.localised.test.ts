import i18next from "i18next";
import { afterEach, describe, expect, it, vi } from "vitest";

const bridge = vi.hoisted(() => ({
  Config: {
    GetAppConfig: vi.fn(),
    SetConfig: vi.fn(),
    GetDefaultOutDir: vi.fn(),
  },
  Stat: { GetStats: vi.fn(), GetHistory: vi.fn() },
}));
vi.mock("../bridge", () => bridge);

import { startLocalisation } from "../i18n/ready";
import { ConfigStore } from "./ConfigStore";
import type { RootStore } from "./RootStore";

const tick = () => new Promise((resolve) => setTimeout(resolve, 20));

describe("settings store during start-up", () => {
  afterEach(() => startLocalisation(Promise.resolve()));

  // The settings and the texts load side by side: the default plan, named
  // in the current language, must wait for the texts.
  it("names a new default plan in the current language when the settings come first", async () => {
    let texts!: () => void;
    startLocalisation(new Promise<void>((resolve) => (texts = resolve)));
    bridge.Config.GetAppConfig.mockResolvedValue({ quality: 80, plans: null });
    bridge.Config.GetDefaultOutDir.mockResolvedValue("/h/Brevalo");
    bridge.Config.SetConfig.mockResolvedValue(null);
    const store = new ConfigStore({} as RootStore);
    const loading = store.init();
    await tick();
    expect(store.isInit).toBe(false);

    await i18next.init({
      lng: "de",
      resources: { de: { translation: { defaultSettings: "Standard" } } },
    });
    texts();
    await loading;
    expect(store.activePlan?.name).toBe("Standard");
    expect(
      JSON.parse(bridge.Config.SetConfig.mock.calls[0][0]).plans[0].name,
    ).toBe("Standard");
  });
});

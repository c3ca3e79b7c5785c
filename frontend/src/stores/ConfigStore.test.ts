import { beforeEach, describe, expect, it, vi } from "vitest";

const bridge = vi.hoisted(() => ({
  Config: {
    GetAppConfig: vi.fn(),
    SetConfig: vi.fn(),
    GetDefaultOutDir: vi.fn(),
    RestoreDefaults: vi.fn(),
    SwitchPlan: vi.fn(),
  },
  Stat: { GetStats: vi.fn(), GetHistory: vi.fn() },
}));
vi.mock("../bridge", () => bridge);

import type { AppConfig } from "../bridge";
import { ConfigStore } from "./ConfigStore";
import type { RootStore } from "./RootStore";

const base = () => ({
  target: "originType",
  quality: 80,
  outDir: "/h/Brevalo",
  libvipscmdpath: "",
  plans: null,
  pngOption: { q: 75, dither: 1 },
  webpOption: { q: 80, effort: 4 },
});

const sent = () =>
  bridge.Config.SetConfig.mock.calls.map(([text]) =>
    JSON.parse(text as string),
  );

async function loaded(settings: object = base()) {
  bridge.Config.GetAppConfig.mockResolvedValue(settings);
  const store = new ConfigStore({} as RootStore);
  await store.init();
  return store;
}

describe("settings store", () => {
  beforeEach(() => {
    vi.clearAllMocks();
    bridge.Config.SetConfig.mockResolvedValue(null);
    bridge.Config.GetDefaultOutDir.mockResolvedValue("/h/Brevalo");
  });

  it("makes the default plan for settings without plans and saves once, keeping the record's values", async () => {
    const store = await loaded({ ...base(), quality: 55 });
    await store.commitBackendConfig();
    expect(store.isInit).toBe(true);
    expect(store.config!.plans).toHaveLength(1);
    expect(store.activePlan).toMatchObject({
      isDefault: true,
      enable: true,
      version: "1.0.7",
    });
    expect(store.config!.quality).toBe(55);
    expect(bridge.Config.SetConfig).toHaveBeenCalledTimes(2); // init's save, then the explicit one
    expect(sent()[0].plans).toHaveLength(1);
  });

  it("does not save current plans again and stays uninitialised when the default folder is unknown", async () => {
    const store = await loaded();
    vi.clearAllMocks();
    await loaded(store.config!);
    expect(bridge.Config.SetConfig).not.toHaveBeenCalled();

    bridge.Config.GetDefaultOutDir.mockRejectedValue("no home");
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect((await loaded()).isInit).toBe(false);
  });

  it("takes the answer to a request made earlier instead of asking again; its failure leaves it uninitialised", async () => {
    const store = new ConfigStore({} as RootStore);
    await store.init(
      Promise.resolve({ ...base(), quality: 42 } as unknown as AppConfig),
    );
    expect(bridge.Config.GetAppConfig).not.toHaveBeenCalled();
    expect(store.isInit).toBe(true);
    expect(store.config!.quality).toBe(42);

    vi.spyOn(console, "error").mockImplementation(() => {});
    const failed = new ConfigStore({} as RootStore);
    await failed.init(Promise.reject("bridge gone"));
    expect(failed.isInit).toBe(false);
    expect(bridge.Config.GetAppConfig).not.toHaveBeenCalled();
  });

  it("a control change stores the filter text and the record field; a fraction keeps its decimals", async () => {
    const store = await loaded();
    await store.changeFilter("convert-format", "pngOption.dither", "int", 0.5);
    const last = sent().at(-1);
    expect(last.pngOption).toEqual({ q: 75, dither: 0.5 });
    const filter = last.plans[0].groups[0].filters.find(
      (f: { name: string }) => f.name === "pngOption.dither",
    );
    expect(filter).toEqual({
      name: "pngOption.dither",
      argsType: "int",
      args: "0.5",
    });
    expect(
      store.filterValue("convert-format", "pngOption.dither", "int", 1),
    ).toBe(0.5);
    // A field with no control keeps its default through the change.
    expect(last.webpOption.effort).toBe(4);
  });

  it("a filter the plan lacks writes only the settings key", async () => {
    const store = await loaded();
    await store.changeFilter("convert-format", "webpOption.kmax", "int", 3);
    const last = sent().at(-1);
    expect(last.webpOption.kmax).toBe(3);
    expect(JSON.stringify(last.plans)).not.toContain("kmax");
  });

  it("sends the saves in the order of the changes, even when answers come late", async () => {
    const store = await loaded();
    let release!: () => void;
    bridge.Config.SetConfig.mockImplementationOnce(
      () => new Promise((r) => (release = () => r(null))),
    );
    const first = store.changeFilter("convert-format", "quality", "int", 10);
    const second = store.changeFilter("convert-format", "quality", "int", 11);
    await Promise.resolve();
    const before = bridge.Config.SetConfig.mock.calls.length;
    release();
    await Promise.all([first, second]);
    expect(bridge.Config.SetConfig.mock.calls.length).toBe(before + 1);
    expect(
      sent()
        .slice(-2)
        .map((s) => s.quality),
    ).toEqual([10, 11]);
  });

  it("adds, switches, renames and removes plans, keeping one active", async () => {
    // The backend's switch, which also writes the plan's values: here it
    // marks the record with the index it made active.
    bridge.Config.SwitchPlan.mockImplementation(
      async (s: AppConfig, index: number) => ({
        ...s,
        plans: s.plans!.map((p, i) => ({ ...p, enable: i === index })),
        prefix: `plan ${index}`,
      }),
    );
    const store = await loaded();
    await store.addPlan(await store.getDefaultPlan("Web"));
    expect(
      store.config!.plans!.map((p) => [p.name, p.enable, p.isDefault]),
    ).toEqual([
      ["defaultSettings", false, true],
      ["Web", true, false],
    ]);
    expect(sent().at(-1).prefix).toBe("plan 1");
    await store.renamePlan(1, "Print");
    await store.switchPlan(0);
    expect(store.activePlan!.name).toBe("defaultSettings");
    await store.removePlan(1);
    expect(store.config!.plans!.map((p) => [p.name, p.enable])).toEqual([
      ["defaultSettings", true],
    ]);
    expect(sent().at(-1).plans).toHaveLength(1);
    expect(sent().at(-1).prefix).toBe("plan 0");
  });

  it("a switch the backend refuses, or to an index without a plan, changes and sends nothing", async () => {
    bridge.Config.SwitchPlan.mockRejectedValue(
      "switch preset: preset value of quality is not a number: x",
    );
    const store = await loaded();
    const before = store.config;
    const saves = bridge.Config.SetConfig.mock.calls.length;
    await store.switchPlan(0);
    await store.switchPlan(5);
    expect(store.config).toBe(before);
    expect(bridge.Config.SwitchPlan).toHaveBeenCalledTimes(1);
    expect(bridge.Config.SetConfig).toHaveBeenCalledTimes(saves);
  });
});

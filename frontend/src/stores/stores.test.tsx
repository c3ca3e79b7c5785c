// @vitest-environment jsdom
import { render, renderHook, screen } from "@testing-library/react";
import { observer } from "mobx-react-lite";
import { beforeEach, describe, expect, it, vi } from "vitest";

type Handler = (data: unknown) => void;
const bridge = vi.hoisted(() => ({
  handlers: new Map<string, Handler[]>(),
  EventsOn: vi.fn(),
  Config: {
    GetAppConfig: vi.fn(),
    GetDefaultOutDir: vi.fn(async () => "/home/user/Brevalo"),
    SetConfig: vi.fn(async () => null),
  },
  Stat: { GetStats: vi.fn(), GetHistory: vi.fn() },
}));
bridge.EventsOn.mockImplementation((name: string, handler: Handler) => {
  bridge.handlers.set(name, [...(bridge.handlers.get(name) ?? []), handler]);
  return () => {};
});
vi.mock("../bridge", () => bridge);

import { RootStore } from "./RootStore";
import {
  RootStoreProvider,
  useConfigStore,
  useHomeStore,
  useRootStore,
} from "./context";
import type { FileRow } from "./HomeStore";

const emit = (name: string, data: unknown) =>
  bridge.handlers.get(name)?.forEach((h) => h(data));

function row(id: string): FileRow {
  return {
    id,
    key: `key-${id}`,
    name: id,
    ext: "PNG",
    preview: `/pics/${id}.png`,
    status: "pending",
  };
}

describe("root store", () => {
  beforeEach(() => {
    vi.clearAllMocks();
    bridge.handlers.clear();
    bridge.Config.GetAppConfig.mockResolvedValue({ quality: 80 });
  });

  it.each([useRootStore, useConfigStore, useHomeStore])(
    "%o fails outside its provider",
    (hook) => {
      vi.spyOn(console, "error").mockImplementation(() => {});
      expect(() => renderHook(() => hook())).toThrow(
        "useRootStore must be used within RootStoreProvider",
      );
    },
  );

  it("subscribes to the run's events once, without a delivery limit", () => {
    new RootStore();
    expect(
      bridge.EventsOn.mock.calls.map(([name, , max]) => [name, max]),
    ).toEqual([
      ["conversion:stat", -1],
      ["conversion:complete", -1],
      ["conversion:failed", -1],
      // The main page's run ends on it.
      ["conversion:stat", -1],
    ]);
  });

  it("loads the settings and redraws the views that read them", async () => {
    const store = new RootStore();
    const Probe = observer(() => {
      const config = useConfigStore();
      return (
        <p>{config.isInit ? `quality ${config.config?.quality}` : "loading"}</p>
      );
    });
    render(
      <RootStoreProvider store={store}>
        <Probe />
      </RootStoreProvider>,
    );
    expect(await screen.findByText("quality 80")).toBeTruthy();
    expect(bridge.Config.GetAppConfig).toHaveBeenCalledTimes(1);
  });

  it("stays uninitialised when the settings cannot be loaded", async () => {
    bridge.Config.GetAppConfig.mockRejectedValue("no settings");
    vi.spyOn(console, "error").mockImplementation(() => {});
    const store = new RootStore();
    await vi.waitFor(() => expect(console.error).toHaveBeenCalled());
    expect(store.configStore.isInit).toBe(false);
    expect(store.configStore.config).toBeNull();
  });

  it("fetches the statistics and keeps the last good ones when a fetch fails", async () => {
    const { statsStore } = new RootStore();
    bridge.Stat.GetStats.mockResolvedValueOnce({
      byteCount: 10,
      imageCount: 2,
      timeCount: 30,
    });
    await statsStore.fetch();
    expect(statsStore.stats).toEqual({
      byteCount: 10,
      imageCount: 2,
      timeCount: 30,
    });

    bridge.Stat.GetStats.mockRejectedValueOnce("gone");
    vi.spyOn(console, "error").mockImplementation(() => {});
    await statsStore.fetch();
    expect(statsStore.stats).toEqual({
      byteCount: 10,
      imageCount: 2,
      timeCount: 30,
    });
  });

  it("fetches the run log with the totals, and neither holds up the other", async () => {
    const runs = [
      {
        date: 5,
        files: 1,
        before: 9,
        after: 4,
        formats: { webp: { files: 1, before: 9, after: 4 } },
      },
    ];
    const { statsStore } = new RootStore();
    const totals = { byteCount: 10, imageCount: 2, timeCount: 30 };
    bridge.Stat.GetStats.mockResolvedValue(totals);
    bridge.Stat.GetHistory.mockResolvedValueOnce({ runs });
    await statsStore.fetch();
    expect(statsStore.history).toEqual(runs);

    // A failed log read keeps the runs shown and still brings new totals.
    vi.spyOn(console, "error").mockImplementation(() => {});
    bridge.Stat.GetStats.mockResolvedValueOnce({ ...totals, imageCount: 3 });
    bridge.Stat.GetHistory.mockRejectedValueOnce("log gone");
    await statsStore.fetch();
    expect(statsStore.stats?.imageCount).toBe(3);
    expect(statsStore.history).toEqual(runs);

    // An answer without a list of runs is no history; the totals still come.
    bridge.Stat.GetHistory.mockResolvedValueOnce({ runs: "damaged" });
    bridge.Stat.GetStats.mockRejectedValueOnce("gone");
    await statsStore.fetch();
    expect(statsStore.history).toEqual([]);
    expect(statsStore.stats?.imageCount).toBe(3);

    // After a run both are fetched again.
    bridge.Stat.GetHistory.mockResolvedValueOnce({ runs: [...runs, ...runs] });
    emit("conversion:stat", { count: 1 });
    await vi.waitFor(() => expect(statsStore.history).toHaveLength(2));
  });

  it("fetches the statistics again after every run, keeping the latest answer", async () => {
    const { statsStore } = new RootStore();
    bridge.Stat.GetStats.mockResolvedValueOnce({
      byteCount: 10,
      imageCount: 2,
      timeCount: 30,
    });
    emit("conversion:stat", { count: 2 });
    await vi.waitFor(() => expect(statsStore.stats?.imageCount).toBe(2));

    // Two fetches whose answers cross: the earlier one's is dropped.
    let answerEarlier: (stats: unknown) => void = () => {};
    bridge.Stat.GetStats.mockReturnValueOnce(
      new Promise((resolve) => (answerEarlier = resolve)),
    ).mockResolvedValueOnce({ byteCount: 40, imageCount: 4, timeCount: 90 });
    const earlier = statsStore.fetch();
    emit("conversion:stat", { count: 2 });
    await vi.waitFor(() => expect(statsStore.stats?.imageCount).toBe(4));
    answerEarlier({ byteCount: 20, imageCount: 3, timeCount: 60 });
    await earlier;
    expect(statsStore.stats?.imageCount).toBe(4);
  });
});

describe("home store", () => {
  beforeEach(() => {
    bridge.handlers.clear();
    bridge.Config.GetAppConfig.mockResolvedValue({});
  });

  it("marks the finished file done with its sizes, saving and a fresh key", () => {
    const { homeStore } = new RootStore();
    homeStore.setCurrAcceptedFiles([row("a"), row("b")]);
    const before = homeStore.currAcceptedFiles;

    emit("conversion:complete", {
      id: "b",
      path: "/out/b.webp",
      size: 250,
      beforeSize: 1000,
    });
    homeStore.flushUpdates();

    expect(homeStore.currAcceptedFiles).not.toBe(before);
    const [a, b] = homeStore.currAcceptedFiles;
    expect(a).toEqual(row("a"));
    expect(b).toMatchObject({
      status: "done",
      size: 1000,
      compressed: 250,
      targetPath: "/out/b.webp",
      ratio: "75.00%",
    });
    expect(b.key).not.toBe("key-b");
  });

  it("writes a larger result as a negative saving", () => {
    const { homeStore } = new RootStore();
    homeStore.setCurrAcceptedFiles([row("a")]);
    emit("conversion:complete", {
      id: "a",
      path: "/out/a.png",
      size: 1125,
      beforeSize: 1000,
    });
    homeStore.flushUpdates();
    expect(homeStore.currAcceptedFiles[0].ratio).toBe("-12.50%");
  });

  it("ignores a completion for a row that no longer exists", () => {
    const { homeStore } = new RootStore();
    homeStore.setCurrAcceptedFiles([row("a")]);
    const before = homeStore.currAcceptedFiles;
    emit("conversion:complete", {
      id: "gone",
      path: "/out/x.png",
      size: 1,
      beforeSize: 2,
    });
    homeStore.flushUpdates();
    expect(homeStore.currAcceptedFiles).toBe(before);
  });
});

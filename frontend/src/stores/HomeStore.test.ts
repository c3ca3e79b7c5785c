import { beforeEach, describe, expect, it, vi } from "vitest";

type Handler = (data: any) => void;
const bridge = vi.hoisted(() => ({
  handlers: new Map<string, Handler[]>(),
  EventsOn: vi.fn(),
  Config: {
    GetAppConfig: vi.fn(),
    GetOpenMultipleFilesDialog: vi.fn(),
    GetDefaultOutDir: vi.fn(async () => "/out"),
    SetConfig: vi.fn(async () => null),
  },
  Stat: { GetStats: vi.fn(), GetHistory: vi.fn() },
  FileManager: {
    HandleFile: vi.fn(),
    Convert: vi.fn(),
    Cancel: vi.fn(),
    ListFolderImages: vi.fn(),
  },
}));
bridge.EventsOn.mockImplementation((name: string, handler: Handler) => {
  bridge.handlers.set(name, [...(bridge.handlers.get(name) ?? []), handler]);
  return () => {};
});
const notify = vi.hoisted(() => ({
  notifySuccess: vi.fn(),
  notifyRunSummary: vi.fn(),
  dismissRunSummary: vi.fn(),
  notifyError: vi.fn(),
  notifyNeedsEngine: vi.fn(),
}));
vi.mock("../bridge", () => bridge);
vi.mock("../notify/notify", () => notify);
vi.mock("../notify/engineNote", () => notify);
vi.mock("../i18n", () => ({
  default: {
    t: (key: string, o?: object) => (o ? `${key} ${JSON.stringify(o)}` : key),
  },
}));

import { RootStore } from "./RootStore";
import type { HomeStore } from "./HomeStore";

const emit = (name: string, data: unknown) =>
  bridge.handlers.get(name)!.forEach((handler) => handler(data));

/** What the backend emits as a run ends, before Convert answers. */
const runEnds = async () => {
  emit("conversion:stat", { count: 0, resizes: 0, savings: 0, time: 0 });
  return null;
};

/** A store whose settings copy has the given engine path. */
async function makeStore(libvipscmdpath = ""): Promise<HomeStore> {
  bridge.Config.GetAppConfig.mockResolvedValue({ libvipscmdpath });
  const root = new RootStore();
  await vi.waitFor(() => expect(root.configStore.isInit).toBe(true));
  return root.homeStore;
}

/** A promise settled from outside. */
function deferred<T>() {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

const statusOf = (store: HomeStore) =>
  store.currAcceptedFiles.map(
    (r) =>
      `${r.name}:${r.status}${r.reason ? `(${r.reason})` : ""}` +
      (r.code ? `[${r.code}]` : ""),
  );

describe("home store", () => {
  beforeEach(() => {
    vi.clearAllMocks();
    bridge.handlers.clear();
    bridge.FileManager.HandleFile.mockResolvedValue(null);
    bridge.FileManager.Convert.mockImplementation(runEnds);
    bridge.FileManager.Cancel.mockResolvedValue(null);
    bridge.FileManager.ListFolderImages.mockResolvedValue({
      files: null,
      total: 0,
    });
  });

  it("lists accepted drops only, and a new drop replaces the list", async () => {
    const store = await makeStore();
    await store.addDropped(["/p/a.png", "/p/b.txt", "/p/c.JPG"]);
    expect(
      store.currAcceptedFiles.map((r) => [r.name, r.ext, r.status]),
    ).toEqual([
      ["a", "PNG", "pending"],
      ["c", "JPG", "pending"],
    ]);
    expect(bridge.FileManager.ListFolderImages).toHaveBeenCalledWith(
      "/p/b.txt",
    );
    await store.addDropped(["/p/x.gif", "/p/y.webp", "/p/z.bmp"]);
    expect(store.currAcceptedFiles.map((r) => r.name)).toEqual(["x", "y", "z"]);
  });

  it("adds a folder's images after the files, and warns when it held too many", async () => {
    const store = await makeStore();
    bridge.FileManager.ListFolderImages.mockResolvedValue({
      files: ["/x/Trip/a.jpg", "/x/Trip/day1/b.png"],
      total: 10_001,
    });
    await store.addDropped(["/p/a.png", "/x/Trip"]);
    expect(store.currAcceptedFiles.map((r) => [r.preview, r.base])).toEqual([
      ["/p/a.png", undefined],
      ["/x/Trip/a.jpg", "/x"],
      ["/x/Trip/day1/b.png", "/x"],
    ]);
    expect(notify.notifyError).toHaveBeenCalledWith(
      expect.stringContaining("folderLimit"),
    );
  });

  it("keeps the list when the dialog is cancelled, and lists chosen folders", async () => {
    const store = await makeStore();
    await store.addDropped(["/p/a.png"]);
    bridge.Config.GetOpenMultipleFilesDialog.mockResolvedValue(null);
    await store.openDialog();
    expect(store.currAcceptedFiles).toHaveLength(1);
    bridge.Config.GetOpenMultipleFilesDialog.mockResolvedValue(["/q/n.jpeg"]);
    await store.openDialog();
    expect(store.currAcceptedFiles.map((r) => r.name)).toEqual(["n"]);
    // "Add Folder" answers with folders: their images are listed.
    bridge.FileManager.ListFolderImages.mockResolvedValue({
      files: ["/q/Trip/b.png"],
      total: 1,
    });
    bridge.Config.GetOpenMultipleFilesDialog.mockResolvedValue(["/q/Trip"]);
    await store.openDialog();
    expect(bridge.FileManager.ListFolderImages).toHaveBeenCalledWith("/q/Trip");
    expect(store.currAcceptedFiles.map((r) => r.preview)).toEqual([
      "/q/Trip/b.png",
    ]);
  });

  it("refuses an empty run with the drop tip", async () => {
    const store = await makeStore();
    await store.run();
    expect(notify.notifyError).toHaveBeenCalledWith("dragTip");
    expect(bridge.FileManager.Convert).not.toHaveBeenCalled();
  });

  it("hands every row over, refuses engine-only types, converts, and counts failures", async () => {
    const store = await makeStore();
    await store.addDropped(["/p/a.png", "/p/g.bmp", "/p/bad.jpg"]);
    bridge.FileManager.HandleFile.mockImplementation(async (json: string) => {
      if (JSON.parse(json).name === "bad") throw "not a JPEG";
      return null;
    });
    const convert = deferred<null>();
    bridge.FileManager.Convert.mockReturnValue(convert.promise);
    const run = store.run();
    // The progress knows its total at once, before any answer.
    expect([store.runFinished, store.runTotal]).toEqual([0, 3]);
    await vi.waitFor(() =>
      expect(bridge.FileManager.Convert).toHaveBeenCalled(),
    );
    expect(store.running).toBe(true);
    expect(bridge.FileManager.HandleFile).toHaveBeenCalledTimes(2);
    // The two refused rows leave the total; a completion counts as done.
    expect([store.runFinished, store.runTotal]).toEqual([0, 1]);
    // The backend reports the failed intake as well: it counts once.
    emit("conversion:failed", {
      id: store.currAcceptedFiles[2].id,
      name: "bad",
      cause: "not a JPEG",
      code: "damaged",
    });
    emit("conversion:complete", {
      id: store.currAcceptedFiles[0].id,
      path: "/o/a.webp",
      size: 5,
      beforeSize: 10,
    });
    store.flushUpdates();
    expect([store.runFinished, store.runTotal]).toEqual([1, 1]);
    expect(statusOf(store)).toEqual([
      "a:done",
      "g:error(invalid type)[needsEngine]",
      "bad:error(not a JPEG)[damaged]",
    ]);
    convert.resolve(null);
    await run;
    expect(store.running).toBe(false);
    // Never "successfully" beside failures; the engine's way once.
    expect(notify.notifySuccess).not.toHaveBeenCalledWith("processEnd");
    expect(notify.notifyRunSummary).toHaveBeenCalledWith(
      'runSomeFailed {"failed":2,"total":3}',
      "warning",
    );
    expect(notify.notifyNeedsEngine).toHaveBeenCalledTimes(1);
    // The summary comes before the hint it explains.
    expect(notify.notifyRunSummary.mock.invocationCallOrder[0]).toBeLessThan(
      notify.notifyNeedsEngine.mock.invocationCallOrder[0],
    );
  });

  it("numbers the rows in list order across hand-over slices", async () => {
    const store = await makeStore();
    const paths = Array.from({ length: 250 }, (_, i) => `/p/f${i}.png`);
    await store.addDropped(paths);
    await store.run();
    const sent = bridge.FileManager.HandleFile.mock.calls.map((call) =>
      JSON.parse(call[0] as string),
    );
    expect(sent.map((d: { preview: string }) => d.preview)).toEqual(
      store.currAcceptedFiles.map((row) => row.preview),
    );
    expect(sent.map((d: { order: number }) => d.order)).toEqual(
      paths.map((_, i) => i),
    );
  });

  it("hands phone photos, the newer formats and TIFF to the built-in route", async () => {
    const store = await makeStore();
    await store.addDropped([
      "/p/a.heic",
      "/p/b.HIF",
      "/p/c.avif",
      "/p/d.jxl",
      "/p/e.tif",
    ]);
    expect(store.currAcceptedFiles.map((r) => r.ext)).toEqual([
      "HEIC",
      "HIF",
      "AVIF",
      "JXL",
      "TIF",
    ]);
    bridge.FileManager.Convert.mockImplementation(runEnds);
    await store.run();
    const types = bridge.FileManager.HandleFile.mock.calls.map(
      ([json]) => JSON.parse(String(json)).type,
    );
    expect(types).toEqual(["heic", "hif", "avif", "jxl", "tif"]);
  });

  it("sends engine-only types when an engine path is set", async () => {
    const store = await makeStore("/usr/bin/vips");
    await store.addDropped(["/p/g.bmp"]);
    await store.run();
    expect(bridge.FileManager.HandleFile).toHaveBeenCalledTimes(1);
    expect(statusOf(store)).toEqual(["g:pending"]);
  });

  it("applies completions and failures per frame, ignoring unknown ids", async () => {
    const store = await makeStore();
    await store.addDropped(["/p/a.png", "/p/b.png", "/p/c.png"]);
    const [a, b] = store.currAcceptedFiles;
    const before = store.currAcceptedFiles;
    emit("conversion:complete", {
      id: a.id,
      path: "/o/a.webp",
      size: 1000,
      beforeSize: 1000,
    });
    emit("conversion:failed", {
      id: b.id,
      name: "b",
      cause: "write /o/b.webp: No space left on device",
      code: "noSpace",
    });
    emit("conversion:complete", {
      id: "gone",
      path: "/o/x",
      size: 1,
      beforeSize: 2,
    });
    expect(store.currAcceptedFiles).toBe(before);
    await vi.waitFor(() => expect(store.currAcceptedFiles).not.toBe(before));
    expect(statusOf(store)).toEqual([
      "a:done",
      "b:error(write /o/b.webp: No space left on device)[noSpace]",
      "c:pending",
    ]);
    expect(store.currAcceptedFiles[0]).toMatchObject({
      size: 1000,
      compressed: 1000,
      ratio: "0.00%",
      targetPath: "/o/a.webp",
    });
    expect(store.currAcceptedFiles[0].key).not.toBe(a.key);
  });

  it("a second run shows done rows pending again, without their budget and metadata marks", async () => {
    const store = await makeStore();
    await store.addDropped(["/p/a.png"]);
    const id = store.currAcceptedFiles[0].id;
    emit("conversion:complete", {
      id,
      path: "/o/a.gif",
      size: 5,
      beforeSize: 10,
      overBudget: true,
      metadataNotKept: "GIF holds none",
      budget: 4,
      overBudgetSize: 6,
    });
    store.flushUpdates();
    expect(statusOf(store)).toEqual(["a:done"]);
    expect(store.currAcceptedFiles[0].overBudget).toEqual({
      size: 6,
      budget: 4,
    });
    expect(store.currAcceptedFiles[0].metadataNotKept).toBe("GIF holds none");
    const convert = deferred<null>();
    bridge.FileManager.Convert.mockReturnValue(convert.promise);
    const run = store.run();
    await vi.waitFor(() =>
      expect(bridge.FileManager.Convert).toHaveBeenCalled(),
    );
    expect(statusOf(store)).toEqual(["a:pending"]);
    expect(store.currAcceptedFiles[0].overBudget).toBeUndefined();
    expect(store.currAcceptedFiles[0].metadataNotKept).toBeUndefined();
    expect(JSON.parse(bridge.FileManager.HandleFile.mock.calls[0][0]).id).toBe(
      id,
    );
    convert.resolve(await runEnds());
    await run;
  });

  it("a run ends on its conversion:stat, with every event before it", async () => {
    const store = await makeStore();
    await store.addDropped(["/p/a.png", "/p/b.png"]);
    // The call's answer overtakes the run's events.
    bridge.FileManager.Convert.mockResolvedValue(null);
    let ended = false;
    // However long its events take.
    vi.useFakeTimers();
    const run = store.run().then(() => (ended = true));
    await vi.waitFor(() =>
      expect(bridge.FileManager.Convert).toHaveBeenCalled(),
    );
    await vi.advanceTimersByTimeAsync(3000);
    vi.useRealTimers();
    expect([ended, store.running]).toEqual([false, true]);
    const [a, b] = store.currAcceptedFiles.map((row) => row.id);
    emit("conversion:complete", {
      id: a,
      path: "/o/a.webp",
      size: 5,
      beforeSize: 9,
    });
    emit("conversion:failed", {
      id: b,
      name: "b",
      cause: "cut short",
      code: "damaged",
    });
    expect(ended).toBe(false);
    emit("conversion:stat", { count: 2, resizes: 0, savings: 4, time: 1 });
    await run;
    expect(store.running).toBe(false);
    expect(statusOf(store)).toEqual(["a:done", "b:error(cut short)[damaged]"]);
    expect([store.runFinished, store.runTotal]).toEqual([2, 2]);
  });

  it("stop frees the button before Convert returns; reset drops later completions", async () => {
    const store = await makeStore();
    await store.addDropped(["/p/a.png", "/p/b.png"]);
    const convert = deferred<null>();
    bridge.FileManager.Convert.mockReturnValue(convert.promise);
    bridge.FileManager.Cancel.mockReturnValue(new Promise(() => {}));
    const run = store.run();
    await vi.waitFor(() =>
      expect(bridge.FileManager.Convert).toHaveBeenCalled(),
    );
    store.stop();
    expect(bridge.FileManager.Cancel).toHaveBeenCalled();
    expect(store.running).toBe(false);

    // A new run started after the stop stays busy when the old one returns.
    const second = deferred<null>();
    bridge.FileManager.Convert.mockReturnValue(second.promise);
    const run2 = store.run();
    await vi.waitFor(() =>
      expect(bridge.FileManager.Convert).toHaveBeenCalledTimes(2),
    );
    convert.resolve(null);
    await run;
    expect(store.running).toBe(true);

    const id = store.currAcceptedFiles[0].id;
    store.reset();
    expect(store.currAcceptedFiles).toEqual([]);
    expect(store.running).toBe(false);
    emit("conversion:complete", {
      id,
      path: "/o/a.webp",
      size: 5,
      beforeSize: 10,
    });
    store.flushUpdates();
    expect(store.currAcceptedFiles).toEqual([]);
    second.resolve(null);
    await run2;

    // Stopped before the hand-over: nothing goes to the backend.
    await store.addDropped(["/p/c.png"]);
    const calls = bridge.FileManager.HandleFile.mock.calls.length;
    const run3 = store.run();
    store.stop();
    await run3;
    expect(bridge.FileManager.HandleFile).toHaveBeenCalledTimes(calls);
    expect(bridge.FileManager.Convert).toHaveBeenCalledTimes(2);
    expect(statusOf(store)).toEqual(["c:pending"]);
  });

  it("pages the filtered rows and returns to page 1 on changes", async () => {
    const store = await makeStore();
    await store.addDropped(
      Array.from(
        { length: 31 },
        (_, i) => `/p/img_${String(i).padStart(3, "0")}.png`,
      ),
    );
    expect(store.table.pageCount).toBe(3);
    store.table.setPage(3);
    expect(store.table.pageRows.map((r) => r.name)).toEqual(["img_030"]);
    store.table.setPageSize(30);
    expect([store.table.page, store.table.pageCount]).toEqual([1, 2]);
    store.table.setPage(2);
    store.table.setSearch("IMG_01");
    expect([store.table.page, store.table.pageRows.length]).toEqual([1, 10]);
    store.table.setStatuses([]);
    expect(store.table.statuses).toHaveLength(3);
    store.table.setColumns([]);
    expect(store.table.columns.length).toBeGreaterThan(0);
  });
});

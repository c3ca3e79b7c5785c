import { beforeEach, describe, expect, it, vi } from "vitest";

const bridge = vi.hoisted(() => ({
  Config: {
    CheckVersion: vi.fn<() => Promise<string>>(),
    GetVersion: vi.fn<() => Promise<string>>(),
  },
}));
vi.mock("../bridge", () => bridge);
const notify = vi.hoisted(() => ({
  notifySuccess: vi.fn(),
  notifyError: vi.fn(),
}));
vi.mock("../notify/notify", () => notify);
const i18n = vi.hoisted(() => ({
  default: { t: (key: string) => `t:${key}` },
}));
vi.mock("../i18n", () => i18n);

import { checkForUpdate, updateStore } from "./updateCheck";

const storage = new Map<string, string>();
vi.stubGlobal("window", {
  localStorage: {
    getItem: (key: string) => storage.get(key) ?? null,
    setItem: (key: string, value: string) => storage.set(key, value),
  },
});

function change(n: number, description: Record<string, string>) {
  return { type: `Change ${n}`, description };
}

function answer(version: string, changes?: unknown[]) {
  return JSON.stringify({
    version,
    link: "https://example.org/download",
    changes,
  });
}

describe("checkForUpdate", () => {
  beforeEach(() => {
    vi.clearAllMocks();
    storage.clear();
    updateStore.close();
    bridge.Config.GetVersion.mockResolvedValue("1.1.9");
    vi.spyOn(console, "error").mockImplementation(() => {});
  });

  it("opens the dialog for a newer version with its first five changes in the stored language", async () => {
    storage.set("brevalo-language", '"fr"');
    const changes = [1, 2, 3, 4, 5, 6, 7].map((n) =>
      change(n, { en: `english ${n}`, fr: `français ${n}` }),
    );
    changes[1] = change(2, { en: "only english" });
    changes[2] = change(3, { en: "english 3", fr: "" });
    bridge.Config.CheckVersion.mockResolvedValue(answer("1.2.0", changes));

    expect(await checkForUpdate()).toBe("newer");

    expect(updateStore.release).toEqual({
      version: "1.2.0",
      link: "https://example.org/download",
      notes: [
        { type: "Change 1", text: "français 1" },
        { type: "Change 2", text: "only english" },
        { type: "Change 3", text: "english 3" },
        { type: "Change 4", text: "français 4" },
        { type: "Change 5", text: "français 5" },
      ],
    });
    expect(notify.notifySuccess).not.toHaveBeenCalled();
  });

  it("reads the stored language with its quotes removed and uses English when none is stored", async () => {
    bridge.Config.CheckVersion.mockResolvedValue(
      answer("2.0.0", [change(1, { en: "hello", ko: "안녕" })]),
    );
    await checkForUpdate();
    expect(updateStore.release?.notes[0].text).toBe("hello");

    storage.set("brevalo-language", '"ko"');
    await checkForUpdate();
    expect(updateStore.release?.notes[0].text).toBe("안녕");
  });

  it("opens a dialog with no entries when the answer has no change list", async () => {
    bridge.Config.CheckVersion.mockResolvedValue(answer("1.2.0"));
    expect(await checkForUpdate()).toBe("newer");
    expect(updateStore.release?.notes).toEqual([]);
  });

  it.each([["1.1.9"], ["1.1.8"], ["v1.1.9"], ["1.1.x"]])(
    "shows the up-to-date notification when the service has %s",
    async (version) => {
      bridge.Config.CheckVersion.mockResolvedValue(
        answer(version, [change(1, { en: "x" })]),
      );
      expect(await checkForUpdate()).toBe("current");
      expect(notify.notifySuccess).toHaveBeenCalledWith("t:updateTip");
      expect(updateStore.release).toBeNull();
    },
  );

  it.each([
    ["an empty answer", () => bridge.Config.CheckVersion.mockResolvedValue("")],
    [
      "an answer that is not JSON",
      () => bridge.Config.CheckVersion.mockResolvedValue("<html>404</html>"),
    ],
    [
      "an answer without a version",
      () => bridge.Config.CheckVersion.mockResolvedValue('{"changes":[]}'),
    ],
    [
      "a malformed version",
      () => bridge.Config.CheckVersion.mockResolvedValue('{"version":"one"}'),
    ],
    [
      "the JSON value null",
      () => bridge.Config.CheckVersion.mockResolvedValue("null"),
    ],
    [
      "a failed call",
      () => bridge.Config.CheckVersion.mockRejectedValue("bridge down"),
    ],
    [
      "a failed version query",
      () => {
        bridge.Config.CheckVersion.mockResolvedValue(answer("9.0.0"));
        bridge.Config.GetVersion.mockRejectedValue("no version");
      },
    ],
  ])("shows nothing for %s", async (_, arrange) => {
    arrange();
    expect(await checkForUpdate()).toBe("failed");
    expect(updateStore.release).toBeNull();
    expect(notify.notifySuccess).not.toHaveBeenCalled();
    expect(console.error).toHaveBeenCalled();
  });
});

import { beforeEach, describe, expect, it, vi } from "vitest";

const bridge = vi.hoisted(() => ({
  WindowIsMaximised: vi.fn<() => Promise<boolean>>(),
  WindowMaximise: vi.fn(),
  WindowToggleMaximise: vi.fn(),
}));
vi.mock("../bridge", () => bridge);

import { maximiseAction } from "./windowActions";

describe("maximiseAction", () => {
  beforeEach(() => vi.clearAllMocks());

  it("restores a maximised window by toggling", async () => {
    bridge.WindowIsMaximised.mockResolvedValue(true);
    await maximiseAction();
    expect(bridge.WindowToggleMaximise).toHaveBeenCalledTimes(1);
    expect(bridge.WindowMaximise).not.toHaveBeenCalled();
  });

  it("maximises a window that is not maximised", async () => {
    bridge.WindowIsMaximised.mockResolvedValue(false);
    await maximiseAction();
    expect(bridge.WindowMaximise).toHaveBeenCalledTimes(1);
    expect(bridge.WindowToggleMaximise).not.toHaveBeenCalled();
  });

  it("does nothing when the window state cannot be read", async () => {
    bridge.WindowIsMaximised.mockRejectedValue("no window");
    vi.spyOn(console, "error").mockImplementation(() => {});
    await maximiseAction();
    expect(bridge.WindowMaximise).not.toHaveBeenCalled();
    expect(bridge.WindowToggleMaximise).not.toHaveBeenCalled();
  });
});

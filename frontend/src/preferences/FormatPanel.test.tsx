// @vitest-environment jsdom
import { MantineProvider } from "@mantine/core";
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

vi.mock("../bridge", () => ({
  Config: { GetAppConfig: vi.fn(() => new Promise(() => {})) },
  Stat: { GetStats: vi.fn() },
  EventsOn: vi.fn(() => () => {}),
}));

import { PANEL_FORMATS } from "../formats";
import { RootStore } from "../stores/RootStore";
import { RootStoreProvider } from "../stores/context";
import { FormatPanel } from "./FormatPanel";

describe("format panel", { timeout: 30_000 }, () => {
  afterEach(cleanup);

  function draw(option: string) {
    const table = PANEL_FORMATS.find((t) => t.option === option)!;
    render(
      <MantineProvider>
        <RootStoreProvider store={new RootStore()}>
          <FormatPanel table={table} />
        </RootStoreProvider>
      </MantineProvider>,
    );
  }

  it.each([
    [
      "jpgOption",
      ["Quality", "quantizationTable", "restartInterval"],
      [
        "progressiveImage",
        "optimizeCoding",
        "trellisQuant",
        "overshootDeringing",
        "optimizeScans",
      ],
    ],
    [
      "pngOption",
      ["Quality", "compression", "dither", "bitdepth(1, 2, 4, 8)"],
      ["progressiveImage", "palette"],
    ],
    [
      "gifOption",
      [
        "bitdepth(1, 2, 4, 8)",
        "dither",
        "interframeMaxerror",
        "interpaletteMaxerror",
      ],
      ["progressiveImage", "reusePalette"],
    ],
    ["heifOption", ["Quality", "bitdepth(1, 2, 4, 8, 12, 16)"], []],
  ])(
    "%s draws its sliders, then its chips, in their order",
    (option, sliders, chips) => {
      draw(option);
      expect(
        screen
          .queryAllByRole("slider")
          .map((s) => s.getAttribute("aria-label")),
      ).toEqual(sliders);
      expect(
        screen
          .queryAllByRole("checkbox")
          .map((c) => c.closest("div")!.textContent),
      ).toEqual(chips);
    },
  );

  it("shows the defaults and a number field for wide ranges", () => {
    draw("tiffOption");
    const width = screen.getByRole("slider", { name: "tileWidth" });
    expect(width.getAttribute("aria-valuenow")).toBe("256");
    expect(width.getAttribute("aria-valuemax")).toBe("32768");
    expect(screen.getByRole("textbox", { name: "tileWidth" })).toHaveProperty(
      "value",
      "256",
    );
  });
});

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

  function draw(option: string, engine = true) {
    const table = PANEL_FORMATS.find((t) => t.option === option)!;
    render(
      <MantineProvider>
        <RootStoreProvider store={new RootStore()}>
          <FormatPanel table={table} engine={engine} />
        </RootStoreProvider>
      </MantineProvider>,
    );
  }

  it.each([
    [
      "jpgOption",
      ["Quality", "quantizationTable"],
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

  it.each([
    [
      "jpgOption",
      ["quantizationTable"],
      ["Quality"],
      ["progressiveImage", "optimizeCoding", "trellisQuant", "optimizeScans"],
      ["overshootDeringing"],
    ],
    [
      "webpOption",
      ["alphaQuality"],
      ["Quality"],
      [],
      [
        "lossless",
        "nearLossless",
        "chromaSubsampling",
        "minimumSize",
        "mixedEncoding",
      ],
    ],
    [
      "avifOption",
      ["bitdepth(1, 2, 4, 8, 12, 16)"],
      ["Quality"],
      [],
      ["lossless"],
    ],
    ["jxlOption", ["effort"], ["Quality"], ["lossless"], []],
    [
      "tiffOption",
      ["tileWidth", "tileHeight", "bitdepth(1, 2, 4, 8)", "xres", "yres"],
      ["Quality"],
      ["tile", "miniswhite"],
      ["pyramid"],
    ],
  ])(
    "without the engine %s keeps live only what the built-in encoder reads",
    (option, liveSliders, engineSliders, liveChips, engineChips) => {
      draw(option, false);
      const sliders = screen.queryAllByRole("slider");
      const named = (els: HTMLElement[], disabled: boolean) =>
        els
          .filter((e) =>
            disabled
              ? e.getAttribute("data-disabled") === "true" ||
                e.hasAttribute("disabled")
              : e.getAttribute("data-disabled") !== "true" &&
                !e.hasAttribute("disabled"),
          )
          .map((e) => e.getAttribute("aria-label") ?? "");
      expect(named(sliders, false)).toEqual(liveSliders);
      expect(named(sliders, true)).toEqual(engineSliders);
      const chips = screen.queryAllByRole("checkbox") as HTMLInputElement[];
      const chipNames = (disabled: boolean) =>
        chips
          .filter((c) => c.disabled === disabled)
          .map((c) => c.closest("div")!.textContent!.replace("engineOnly", ""));
      expect(chipNames(false)).toEqual(liveChips);
      expect(chipNames(true)).toEqual(engineChips);
      // Every control that only the engine reads carries the mark.
      const selects = document.querySelectorAll(
        'input[aria-haspopup="listbox"][disabled]',
      );
      expect(screen.queryAllByText("engineOnly")).toHaveLength(
        engineSliders.length + engineChips.length + selects.length,
      );
    },
  );

  it("with the engine every control is live", () => {
    draw("jpgOption", true);
    expect(screen.queryAllByText("engineOnly")).toHaveLength(0);
    for (const c of screen.queryAllByRole("checkbox")) {
      expect((c as HTMLInputElement).disabled).toBe(false);
    }
  });
});

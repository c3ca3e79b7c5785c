// @vitest-environment jsdom
import { MantineProvider } from "@mantine/core";
import { cleanup, render, screen } from "@testing-library/react";
import fs from "node:fs";
import path from "node:path";
import { afterEach, describe, expect, it, vi } from "vitest";

vi.mock("../bridge", () => ({
  Config: { GetAppConfig: vi.fn(() => new Promise(() => {})) },
  Stat: { GetStats: vi.fn() },
  EventsOn: vi.fn(() => () => {}),
}));

import { RootStore } from "../stores/RootStore";
import { RootStoreProvider } from "../stores/context";
import { FormatPanel } from "./FormatPanel";
import { PANEL_FORMATS, PLAN_FORMATS } from "./index";

const golden = JSON.parse(
  fs
    .readFileSync(
      path.resolve(
        __dirname,
        "../../../tests/backend/config/testdata/defaults.golden.json",
      ),
      "utf8",
    )
    .replace("@HOME@", "/h"),
);
const english = JSON.parse(
  fs.readFileSync(
    path.resolve(__dirname, "../../public/locales/en/translation.json"),
    "utf8",
  ),
);

describe("format tables", () => {
  it("name only fields of the backend's option records, with its defaults", () => {
    // The plan keeps metadata off for TIFF, where the record's default is empty.
    const planOnly = new Set(["tiffOption.keep"]);
    for (const table of PLAN_FORMATS) {
      const record = golden[table.option];
      expect(record, table.option).toBeDefined();
      for (const field of table.fields) {
        const name = `${table.option}.${field.key}`;
        expect(Object.keys(record), name).toContain(field.key);
        if (!planOnly.has(name))
          expect(record[field.key], name).toEqual(field.def);
      }
    }
  });

  it("label every control with an English text", () => {
    for (const table of PANEL_FORMATS) {
      for (const field of table.fields) {
        if (field.control !== "none")
          expect(
            english[field.label],
            `${table.option}.${field.key}`,
          ).toBeTypeOf("string");
      }
    }
  });
});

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

import fs from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { defaultGroups } from "../preferences/plans";
import { CHOICE_LABELS } from "../preferences/SaveAsTab";
import { chip, choice, formatTable, hidden, metadata, slider } from "./fields";
import { PANEL_FORMATS, PLAN_FORMATS } from "./index";
import { FORMATS, OPTIONS, SETTINGS } from "./registry";
import type { FormatTable } from "./types";

/**
 * The rows of a table's record that the table does not name: each is a
 * field with no label and no place, which the pages would silently drop.
 */
function unlabelled(table: FormatTable): string[] {
  const rows = OPTIONS[table.option] ?? [];
  const named = [...table.fields.map((f) => f.key), ...table.notInPlan];
  const found = rows
    .filter((r) => !named.includes(r.key))
    .map((r) => `${table.option}.${r.key}: no label`);
  for (const key of table.notInPlan)
    if (!rows.some((r) => r.key === key))
      found.push(`${table.option}.${key}: no such field`);
  for (const key of named)
    if (named.indexOf(key) !== named.lastIndexOf(key))
      found.push(`${table.option}.${key}: named twice`);
  return [...new Set(found)];
}

const english = JSON.parse(
  fs.readFileSync(
    path.resolve(__dirname, "../../public/locales/en/translation.json"),
    "utf8",
  ),
);

describe("format tables", () => {
  it("name every row of every option record", () => {
    expect(PLAN_FORMATS.map((t) => t.option).sort()).toEqual(
      Object.keys(OPTIONS).sort(),
    );
    for (const table of PLAN_FORMATS)
      expect(unlabelled(table), table.option).toEqual([]);
  });

  it("find a row the table leaves out", () => {
    const jpeg = PLAN_FORMATS.find((t) => t.option === "jpgOption")!;
    const without = (key: string): FormatTable => ({
      ...jpeg,
      fields: jpeg.fields.filter((f) => f.key !== key),
    });
    expect(unlabelled(without("q"))).toEqual(["jpgOption.q: no label"]);
    expect(unlabelled({ ...jpeg, notInPlan: ["gone"] })).toEqual([
      "jpgOption.restart_interval: no label",
      "jpgOption.subsample_mode: no label",
      "jpgOption.keep: no label",
      "jpgOption.background: no label",
      "jpgOption.page_height: no label",
      "jpgOption.profile: no label",
      "jpgOption.gone: no such field",
    ]);
  });

  it("take every type, default, range and choice from the description", () => {
    const png = PLAN_FORMATS.find((t) => t.option === "pngOption")!;
    const field = (key: string) => png.fields.find((f) => f.key === key)!;
    expect(field("dither")).toMatchObject({
      type: "int",
      real: true,
      def: 1,
      min: 0,
      max: 1,
      step: 0.1,
      tool: true,
    });
    expect(field("filter")).toMatchObject({ type: "string", def: "none" });
    expect(field("effort")).toMatchObject({ type: "int", def: 7 });
    const tiff = PLAN_FORMATS.find((t) => t.option === "tiffOption")!;
    // The plan's own default, where the record's is empty.
    expect(tiff.fields.find((f) => f.key === "keep")!.def).toBe("none");
  });

  it("refuse a field that does not fit its row", () => {
    const bad = (entry: Parameters<typeof formatTable>[2][number]) => () =>
      formatTable("jpgOption", undefined, [entry], []);
    expect(bad(hidden("gone"))).toThrow(
      "jpgOption.gone: no such field in the description",
    );
    expect(bad(slider("interlace", "x", 0))).toThrow(
      "jpgOption.interlace: a slider needs a number with a range, the row is bool",
    );
    expect(bad(chip("q", "x", 0))).toThrow(
      "jpgOption.q: a switch needs a bool, the row is int",
    );
    expect(bad(choice("keep", "x", 0))).toThrow(
      "jpgOption.keep: a choice needs a text with choices, the row is text",
    );
    const png = (entry: Parameters<typeof formatTable>[2][number]) => () =>
      formatTable("pngOption", undefined, [entry], []);
    expect(png(choice("keep", "x", 0, { names: { none: "none" } }))).toThrow(
      "pngOption.keep: no label for the choices exif:xmp:iptc:icc:other:all",
    );
    expect(() =>
      formatTable("pngOption", undefined, [metadata(0)], []),
    ).not.toThrow();
  });

  it("give each panel the target whose record it edits", () => {
    for (const table of PANEL_FORMATS) {
      const row = FORMATS.find((f) => f.name === table.tab!.target);
      expect(row?.target, table.option).toBe(true);
      expect(row?.option, table.option).toBe(table.option);
    }
  });

  it("label every control and translated choice with an English text", () => {
    for (const table of PANEL_FORMATS) {
      for (const field of table.fields) {
        const at = `${table.option}.${field.key}`;
        if (field.control !== "none")
          expect(english[field.label], at).toBeTypeOf("string");
        if (field.control === "choice")
          for (const c of field.choices)
            if (c.translate) expect(english[c.label], at).toBeTypeOf("string");
            else expect(c.label, at).not.toBe("");
      }
    }
  });
});

describe("setting rows", () => {
  const filters = defaultGroups("/out").flatMap((g) => g.filters ?? []);

  it("give the default plan every setting at its row's default", () => {
    for (const row of SETTINGS) {
      const filter = filters.find((f) => f.name === row.key);
      expect(filter, row.key).toBeDefined();
      const stored =
        row.type === "bool" ? (row.default ? "1" : "0") : String(row.default);
      expect(filter!.args, row.key).toBe(stored);
    }
  });

  it("label every choice of a setting", () => {
    for (const row of SETTINGS.filter((r) => r.choices)) {
      const labels = CHOICE_LABELS[row.key];
      expect(labels, row.key).toBeDefined();
      expect(Object.keys(labels).sort(), row.key).toEqual(
        [...row.choices!].sort(),
      );
      for (const { label, tip } of Object.values(labels)) {
        expect(english[label], label).toBeTypeOf("string");
        expect(english[tip], tip).toBeTypeOf("string");
      }
    }
  });
});

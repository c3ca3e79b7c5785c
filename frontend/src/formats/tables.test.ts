import fs from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";
import described from "./described.json";
import { PANEL_FORMATS, PLAN_FORMATS } from "./index";
import { FORMATS } from "./registry";
import type { FormatField, FormatTable } from "./types";

type Row = {
  key: string;
  type: "int" | "real" | "bool" | "text" | "reals";
  default: unknown;
  tool: boolean;
  range?: [number, number, number];
  choices?: string[];
};
const records = described.options as Record<string, Row[]>;

/** The record type a field's plan type and marks stand for. */
function recordType(field: FormatField): Row["type"] {
  if (field.type === "bool") return "bool";
  if (field.type === "string") return "text";
  return field.real ? "real" : "int";
}

/**
 * What differs between a table and the backend's rows of its record: every
 * record field must be in the table (as a field or as one the plan leaves
 * alone), and every field must match its row's type, default, range or
 * choices and whether it reaches the tool.
 */
function drift(table: FormatTable): string[] {
  const rows = records[table.option];
  if (!rows) return [`${table.option}: no such record`];
  const found: string[] = [];
  const named = new Set([
    ...table.fields.map((f) => f.key),
    ...table.notInPlan,
  ]);
  for (const row of rows) {
    if (!named.has(row.key)) found.push(`${row.key}: missing from the table`);
  }
  for (const key of table.notInPlan) {
    if (!rows.some((r) => r.key === key)) found.push(`${key}: no such field`);
  }
  for (const field of table.fields) {
    const row = rows.find((r) => r.key === field.key);
    const at = `${table.option}.${field.key}`;
    if (!row) {
      found.push(`${at}: no such field`);
      continue;
    }
    if (recordType(field) !== row.type)
      found.push(`${at}: type ${recordType(field)}, record ${row.type}`);
    if (!field.planDefault && field.def !== row.default)
      found.push(`${at}: default ${field.def}, record ${row.default}`);
    if (!field.notForTool !== row.tool)
      found.push(`${at}: ${row.tool ? "reaches" : "does not reach"} the tool`);
    if (field.control === "slider") {
      const range = [field.min, field.max, field.step ?? 1];
      if (JSON.stringify(range) !== JSON.stringify(row.range))
        found.push(`${at}: range ${range}, record ${row.range}`);
    }
    if (field.control === "choice") {
      const values = field.choices.map((c) => c.value);
      if (JSON.stringify(values) !== JSON.stringify(row.choices))
        found.push(`${at}: choices ${values}, record ${row.choices}`);
    }
  }
  return found;
}

const english = JSON.parse(
  fs.readFileSync(
    path.resolve(__dirname, "../../public/locales/en/translation.json"),
    "utf8",
  ),
);

describe("format tables", () => {
  it("agree with the backend's option records", () => {
    expect(PLAN_FORMATS.map((t) => t.option).sort()).toEqual(
      Object.keys(records).sort(),
    );
    for (const table of PLAN_FORMATS)
      expect(drift(table), table.option).toEqual([]);
  });

  it("give each panel the target whose record it edits", () => {
    for (const table of PANEL_FORMATS) {
      const row = FORMATS.find((f) => f.name === table.tab!.target);
      expect(row?.target, table.option).toBe(true);
      expect(row?.option, table.option).toBe(table.option);
    }
  });

  it("find a drifted default, type, range, choice or a missing field", () => {
    const jpeg = PLAN_FORMATS.find((t) => t.option === "jpgOption")!;
    const change = (key: string, patch: object): FormatTable => ({
      ...jpeg,
      fields: jpeg.fields.map((f) => (f.key === key ? { ...f, ...patch } : f)),
    });
    expect(drift(change("q", { def: 70 }))).toEqual([
      "jpgOption.q: default 70, record 75",
    ]);
    expect(drift(change("q", { real: true }))).toEqual([
      "jpgOption.q: type real, record int",
    ]);
    expect(drift(change("q", { max: 90 }))).toEqual([
      "jpgOption.q: range 1,90,1, record 1,100,1",
    ]);
    expect(drift(change("q", { notForTool: true }))).toEqual([
      "jpgOption.q: reaches the tool",
    ]);
    expect(
      drift(
        change("subsample_mode", { choices: [{ value: "off", label: "" }] }),
      ),
    ).toEqual(["jpgOption.subsample_mode: choices off, record off,on,auto"]);
    expect(
      drift({ ...jpeg, fields: jpeg.fields.filter((f) => f.key !== "q") }),
    ).toEqual(["q: missing from the table"]);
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

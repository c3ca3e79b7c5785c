import { describe, expect, it } from "vitest";
import type { AppConfig, Plan } from "../bridge/types";
import {
  decodeArgs,
  encodeArgs,
  pathSteps,
  valueAt,
  withValueAt,
} from "./encoding";
import {
  appendPlan,
  checkPlanName,
  defaultGroups,
  filterPath,
  initPlans,
  makeDefaultPlan,
  removePlan,
  renamePlan,
} from "./plans";

const settings = (extra: Partial<AppConfig> = {}): AppConfig =>
  ({
    target: "originType",
    quality: 80,
    outDir: "/h/Brevalo",
    plans: null,
    pngOption: { dither: 1 },
    ...extra,
  }) as AppConfig;

const fresh = () =>
  makeDefaultPlan(undefined, "Default Preferences", "/h/Brevalo");

describe("value encoding", () => {
  it.each([
    ["string", "a b", "a b", "a b"],
    ["int", 80, "80", 80],
    ["int", 0.5, "0.5", 0.5],
    ["bool", true, "1", true],
    ["bool", false, "0", false],
    [
      "json",
      [{ width: 800, strategy: 1 }],
      '[{"width":800,"strategy":1}]',
      [{ width: 800, strategy: 1 }],
    ],
  ] as const)("%s %j <-> %j", (type, value, text, back) => {
    expect(encodeArgs(type, value)).toBe(text);
    expect(decodeArgs(type, text)).toEqual(back);
  });

  it.each([
    ["int", "", 0],
    ["bool", "", false],
    ["bool", "2", true],
    ["bool", "-0.5", true],
    ["bool", "yes", false],
    ["json", "not json", null],
  ] as const)("%s reads %j as %j", (type, text, value) => {
    expect(decodeArgs(type, text)).toEqual(value);
  });
});

describe("settings paths", () => {
  it("splits dotted and plan filter paths", () => {
    expect(pathSteps("gifOption.interframe-maxerror")).toEqual([
      "gifOption",
      "interframe-maxerror",
    ]);
    expect(pathSteps(filterPath(1, 2, 3))).toEqual([
      "plans",
      1,
      "groups",
      2,
      "filters",
      3,
    ]);
  });

  it("sets a value on a copy, creating missing levels and leaving the original alone", () => {
    const root = { jpgOption: { q: 75, keep: "none" } };
    const next = withValueAt(root, "jpgOption.q", 60);
    expect(next).toEqual({ jpgOption: { q: 60, keep: "none" } });
    expect(root.jpgOption.q).toBe(75);
    const made = withValueAt({}, "plans[0].groups[1].filters.[0]", {
      name: "x",
    });
    expect(Array.isArray((made as any).plans)).toBe(true);
    expect(valueAt(made, "plans[0].groups[1].filters.[0].name")).toBe("x");
    expect((made as any).plans[0].groups[0]).toBeUndefined();
  });
});

describe("default plan", () => {
  it("lists its groups and filters in the fixed order", () => {
    const [convert, size, save] = defaultGroups("/out");
    const names = convert.filters!.map((f) => f.name!);
    expect(names.slice(0, 5)).toEqual([
      "target",
      "quality",
      "lossless",
      "look",
      "candidates",
    ]);
    // The formats follow in plan order, each with its record's fields.
    const formats = [...new Set(names.slice(5).map((n) => n.split(".")[0]))];
    expect(formats).toEqual([
      "webpOption",
      "jpgOption",
      "pngOption",
      "avifOption",
      "gifOption",
      "heifOption",
      "jp2kOption",
      "jxlOption",
      "tiffOption",
    ]);
    expect(names.slice(5, 13)).toEqual([
      "webpOption.q",
      "webpOption.alpha_q",
      "webpOption.lossless",
      "webpOption.near_lossless",
      "webpOption.smart_subsample",
      "webpOption.effort",
      "webpOption.min_size",
      "webpOption.mixed",
    ]);
    const byName = Object.fromEntries(
      convert.filters!.map((f) => [f.name, [f.argsType, f.args]]),
    );
    expect(byName["target"]).toEqual(["string", "originType"]);
    expect(byName["pngOption.dither"]).toEqual(["int", "1"]);
    expect(byName["pngOption.keep"]).toEqual(["string", "none"]);
    expect(byName["tiffOption.keep"]).toEqual(["string", "none"]);
    // Fields no route reads carry no filter.
    expect(byName["jpgOption.keep"]).toBeUndefined();
    expect(byName["webpOption.smart_subsample"]).toEqual(["bool", "1"]);
    expect(byName["gifOption.interframe-maxerror"]).toEqual(["int", "32"]);
    expect(byName["jxlOption.tier"]).toEqual(["int", "2"]);
    expect(size).toEqual({
      enable: true,
      name: "generate-size",
      filters: [{ name: "sizes", argsType: "json", args: "[]" }],
    });
    expect(save.filters).toEqual([
      { name: "prefix", argsType: "string", args: "" },
      { name: "suffix", argsType: "string", args: "" },
      { name: "outDir", argsType: "string", args: "/out" },
      { name: "overwritetarget", argsType: "bool", args: "0" },
      { name: "metadata", argsType: "string", args: "none" },
      { name: "keepDates", argsType: "bool", args: "0" },
      { name: "keepAnimations", argsType: "bool", args: "1" },
      { name: "originals", argsType: "string", args: "trash" },
      { name: "maxBytes", argsType: "int", args: "0" },
    ]);
  });

  it("is the default plan only without a name", () => {
    expect(fresh()).toMatchObject({
      isDefault: true,
      enable: true,
      name: "Default Preferences",
      version: "1.0.7",
    });
    expect(makeDefaultPlan("Web", "Default Preferences", "/o")).toMatchObject({
      isDefault: false,
      name: "Web",
    });
  });
});

describe("initPlans", () => {
  it("gives settings without plans the fresh plan alone, without applying it", () => {
    const { settings: next, changed } = initPlans(
      settings({ quality: 55 }),
      fresh(),
    );
    expect(changed).toBe(true);
    expect(next.plans).toEqual([fresh()]);
    expect(next.quality).toBe(55);
  });

  it("brings 1.0.6 plans up to date, keeping their names, flags and values", () => {
    const old: Plan = {
      enable: true,
      name: "Mine",
      version: "1.0.6",
      groups: [
        {
          enable: true,
          name: "convert-format",
          filters: [
            { name: "target", argsType: "string", args: "png" },
            { name: "pngOption.dither", argsType: "int", args: "0.5" },
          ],
        },
        {
          enable: true,
          name: "save-as",
          filters: [{ name: "outDir", argsType: "string", args: "/mine" }],
        },
      ],
    };
    const second: Plan = { name: "Other", groups: [] };
    const { settings: next, changed } = initPlans(
      settings({ plans: [old, second] }),
      fresh(),
    );
    expect(changed).toBe(true);
    const [mine, other] = next.plans!;
    expect(mine).toMatchObject({
      enable: true,
      name: "Mine",
      version: "1.0.7",
    });
    expect(mine.isDefault).toBeUndefined();
    expect(other).toMatchObject({ name: "Other", version: "1.0.7" });
    for (const plan of [mine, other]) {
      for (const group of fresh().groups!) {
        const got = plan.groups!.find((g) => g.name === group.name)!;
        expect(got.filters!.map((f) => f.name).sort()).toEqual(
          group.filters!.map((f) => f.name).sort(),
        );
      }
    }
    const convert = mine.groups![0].filters!;
    expect(convert.find((f) => f.name === "target")!.args).toBe("png");
    expect(convert.find((f) => f.name === "pngOption.dither")!.args).toBe(
      "0.5",
    );
    expect(
      mine
        .groups!.find((g) => g.name === "save-as")!
        .filters!.find((f) => f.name === "outDir")!.args,
    ).toBe("/mine");
    // Once current, the check does not fire again.
    expect(initPlans(next, fresh()).changed).toBe(false);
  });

  it("gives 1.0.7 plans stored before a filter existed that filter, keeping the version", () => {
    const stored = fresh();
    const saveAs = stored.groups!.find((g) => g.name === "save-as")!;
    saveAs.filters = saveAs.filters!.filter(
      (f) =>
        ![
          "metadata",
          "keepDates",
          "keepAnimations",
          "originals",
          "maxBytes",
        ].includes(f.name ?? ""),
    );
    saveAs.filters.find((f) => f.name === "prefix")!.args = "web-";
    const { settings: next, changed } = initPlans(
      settings({ plans: [stored] }),
      fresh(),
    );
    expect(changed).toBe(true);
    const [plan] = next.plans!;
    expect(plan.version).toBe("1.0.7");
    const filters = plan.groups!.find((g) => g.name === "save-as")!.filters!;
    expect(filters.find((f) => f.name === "prefix")!.args).toBe("web-");
    expect(filters.find((f) => f.name === "metadata")!.args).toBe("none");
    // A plan from before the choice keeps replaced sources in the Trash.
    expect(filters.find((f) => f.name === "originals")!.args).toBe("trash");
    expect(initPlans(next, fresh()).changed).toBe(false);
  });

  it("leaves current or unversioned plans alone", () => {
    expect(initPlans(settings({ plans: [fresh()] }), fresh()).changed).toBe(
      false,
    );
    expect(
      initPlans(settings({ plans: [{ name: "x" }] }), fresh()).changed,
    ).toBe(false);
  });
});

describe("plan operations", () => {
  const twoPlans = () =>
    appendPlan(
      settings({ plans: [{ ...fresh(), enable: true }] }),
      makeDefaultPlan("Web", "", "/web"),
    ).settings;

  it("appending makes the new plan the one to switch to, leaving the record's values alone", () => {
    const next = appendPlan(
      settings({ plans: [{ ...fresh(), enable: true }] }),
      makeDefaultPlan("Web", "", "/web"),
    );
    expect(next.index).toBe(1);
    expect(next.settings.plans!.map((p) => [p.name, p.enable])).toEqual([
      ["Default Preferences", false],
      ["Web", true],
    ]);
    expect(next.settings.outDir).toBe("/h/Brevalo");
  });

  it("removing drops the plan only; renaming changes the name only", () => {
    const removed = removePlan(twoPlans(), 1);
    expect(removed.plans!.map((p) => p.name)).toEqual(["Default Preferences"]);
    const renamed = renamePlan(twoPlans(), 1, "Print");
    expect(renamed.plans!.map((p) => [p.name, p.enable])).toEqual([
      ["Default Preferences", false],
      ["Print", true],
    ]);
  });

  it.each([
    ["", "settingEmpty"],
    ["   ", "settingEmpty"],
    ["Web", "settingLimit"],
    ["  Web ", "settingLimit"],
    ["Print", "ok"],
  ])("name %j checks as %s", (name, result) => {
    expect(checkPlanName(twoPlans().plans, name)).toBe(result);
  });
});

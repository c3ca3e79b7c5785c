import { describe, expect, it } from "vitest";
import { compareVersions } from "./version";

describe("compareVersions", () => {
  it.each([
    // The rule's own examples.
    ["1.2.10", "1.2.9", 1],
    ["=2.0", "2.0.0", 0],
    ["1.0.0-beta", "1.0.0", -1],
    ["1.x.x", "1.5.3", 0],
    ["1.x", "1.5.3", -1],
    // Numbers compare as numbers, the first unequal part decides.
    ["1.1.9", "1.1.9", 0],
    ["1.1.9", "1.2.0", -1],
    ["2", "1.99.99", 1],
    ["10.0.0", "9.0.0", 1],
    ["1.2.3.4", "1.2.3", 1],
    ["1.2.3.0", "1.2.3", 0],
    // Prefixes are ignored, in any mix and case.
    ["v1.2.0", "1.2.0", 0],
    ["V1.2.1", "^~1.2.0", 1],
    [">=1.0.0", "<1.0.0", 0],
    // Wildcards in any case match any part, the missing ones count as 0.
    ["1.X.0", "1.7.0", 0],
    ["1.*", "1.9", 0],
    ["1.2.*", "1.3.0", -1],
    ["1.2.3.x", "1.2.3.9", 0],
    // Pre-releases.
    ["1.0.0", "1.0.0-rc.1", 1],
    ["1.0.0-alpha", "1.0.0-beta", -1],
    ["1.0.0-beta.2", "1.0.0-beta.11", -1],
    ["1.0.0-alpha", "1.0.0-alpha.1", -1],
    ["1.0.0-rc.1", "1.0.0-rc.1", 0],
    ["1.0.0-10abc", "1.0.0-9", 1],
    ["1.0.0-1", "1.0.0-beta", -1],
    ["1.0.0-rc.x", "1.0.0-rc.7", 0],
    // Build identifiers are ignored.
    ["1.0.0+build.5", "1.0.0+build.9", 0],
    ["1.0.0-beta+exp.sha", "1.0.0-beta", 0],
  ])("%s against %s gives %i", (first, second, expected) => {
    expect(compareVersions(first, second)).toBe(expected);
  });

  it.each([
    ["", "1.0.0"],
    ["1.0.0", "latest"],
    ["x.1.0", "1.1.0"],
    ["1.0-beta", "1.0.0"],
    ["1.0.0.0.0", "1.0.0"],
    ["1..0", "1.0.0"],
    ["1.0.0-", "1.0.0"],
    ["1.0.0-beta..1", "1.0.0"],
    ["1.0.0 ", "1.0.0"],
  ])("refuses %j against %j", (first, second) => {
    expect(() => compareVersions(first, second)).toThrow(/not a valid version/);
  });

  it.each([[undefined], [null], [2], [{ version: "1.0.0" }]])(
    "refuses a value that is not text: %j",
    (value) => {
      expect(() => compareVersions(value, "1.0.0")).toThrow(TypeError);
      expect(() => compareVersions("1.0.0", value)).toThrow(TypeError);
    },
  );
});

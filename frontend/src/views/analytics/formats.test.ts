import { describe, expect, it } from "vitest";
import { formatByteTotal, formatDuration } from "./formats";

describe("formatByteTotal", () => {
  it.each([
    [0, "0.00 B"],
    [500, "500.00 B"],
    [1023, "1023.00 B"],
    [1024, "1.00 KB"],
    [1536, "1.50 KB"],
    [1_048_575, "1024.00 KB"],
    [1_048_576, "1.00 MB"],
    [5 * 1024 ** 3 + 512 * 1024 ** 2, "5.50 GB"],
    [1024 ** 4, "1.00 TB"],
    [3 * 1024 ** 5, "3.00 PB"],
    [4096 * 1024 ** 5, "4096.00 PB"],
    [-1536, "-1.50 KB"],
  ])("%d bytes show as %s", (bytes, text) => {
    expect(formatByteTotal(bytes)).toBe(text);
  });

  it("shows a missing total as zero", () => {
    expect(formatByteTotal(undefined)).toBe("0.00 B");
    expect(formatByteTotal(null)).toBe("0.00 B");
  });
});

describe("formatDuration", () => {
  it.each([
    [0, "0MS"],
    [350, "350MS"],
    [999, "999MS"],
    [1000, "1.0S"],
    [12_500, "12.5S"],
    [59_940, "59.9S"],
    [59_960, "1.0M"],
    [90_000, "1.5M"],
    [3_597_000, "1.0H"],
    [5_400_000, "1.5H"],
    [86_399_000, "1.0D"],
    [86_400_000, "1.0D"],
    [10 * 86_400_000, "10.0D"],
  ])("%d ms show as %s", (ms, text) => {
    expect(formatDuration(ms)).toBe(text);
  });

  it("shows a missing duration as zero", () => {
    expect(formatDuration(undefined)).toBe("0MS");
  });
});

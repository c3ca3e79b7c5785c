import { describe, expect, it } from "vitest";
import {
  displayName,
  droppedTextPaths,
  previewUrl,
  extensionOf,
  filterAndSort,
  formatBytes,
  handleFileJson,
  newRow,
  pageCount,
  pageOf,
  reasonKey,
  runOutcome,
  savingRatio,
  type FileRow,
  type FileStatus,
  type TableQuery,
} from "./homeRows";

describe("naming a dropped path", () => {
  it.each([
    ["/pics/a.png", "a", "PNG"],
    ["/pics/c.JPG", "c", "JPG"],
    ["C:\\pics\\holiday.2024.jpeg", "holiday.2024", "JPEG"],
    ["/pics/noext", "noext", "/PICS/NOEXT"],
    ["/pics.d/x", "x", "D/X"],
  ])("%s is named %s with extension %s", (path, name, ext) => {
    expect(displayName(path)).toBe(name);
    expect(extensionOf(path)).toBe(ext);
  });
});

describe("numbers shown", () => {
  it.each([
    [0, "0 Bytes"],
    [1023, "1023 Bytes"],
    [1024, "1 KB"],
    [1536, "1.5 KB"],
    [2_097_152, "2 MB"],
    [1_234_567, "1.18 MB"],
    [1024 ** 3 - 1, "1024 MB"],
  ])("%d bytes read %s", (n, text) => expect(formatBytes(n)).toBe(text));

  it.each([
    [1000, 250, "75.00%"],
    [2000, 1500, "25.00%"],
    [1000, 1125, "-12.50%"],
    [777, 777, "0.00%"],
  ])("%d to %d bytes saves %s", (size, compressed, ratio) =>
    expect(savingRatio(size, compressed)).toBe(ratio),
  );
});

describe("the HandleFile description", () => {
  it("carries the row's path, id and lower-case type", () => {
    const row = newRow("/pics/My Cat.PNG");
    expect(JSON.parse(handleFileJson(row))).toEqual({
      path: "/pics/My Cat.PNG",
      preview: "/pics/My Cat.PNG",
      ext: "png",
      type: "png",
      id: row.id,
      name: "My Cat",
    });
  });

  it("carries the hand-over order when given", () => {
    const row = newRow("/pics/a.png");
    expect(JSON.parse(handleFileJson(row, 0)).order).toBe(0);
    expect(JSON.parse(handleFileJson(row, 41)).order).toBe(41);
  });

  it.each([
    ["/x/Trip/day1/a.jpg", "/x", "Trip/day1"],
    ["/x/Trip/a.jpg", "/x", "Trip"],
    ["/Trip/a.jpg", "/", "Trip"],
  ])("a file %s of a folder below %s sends relDir %s", (path, base, dir) => {
    expect(JSON.parse(handleFileJson(newRow(path, base))).relDir).toBe(dir);
  });
});

function rows(): FileRow[] {
  const make = (path: string, status: FileRow["status"], compressed?: number) =>
    ({ ...newRow(`/p/${path}.png`), status, compressed }) as FileRow;
  return [
    make("img_001", "done", 500),
    make("b", "pending"),
    make("IMG_002", "error"),
    make("c", "done", 9000),
    make("d", "done", 20),
  ];
}

const query = (q: Partial<TableQuery>): TableQuery => ({
  search: "",
  statuses: ["done", "pending", "error"],
  sort: null,
  page: 1,
  pageSize: 15,
  ...q,
});

describe("filtering and sorting", () => {
  it.each<[Partial<TableQuery>, string[]]>([
    [{}, ["img_001", "b", "IMG_002", "c", "d"]],
    [{ search: "IMG" }, ["img_001", "IMG_002"]],
    [{ search: "zzz" }, []],
    [{ statuses: ["done"] }, ["img_001", "c", "d"]],
    [{ statuses: ["error", "pending"], search: "img" }, ["IMG_002"]],
    [
      { sort: { key: "compressed", descending: true } },
      ["c", "img_001", "d", "b", "IMG_002"],
    ],
    [
      { sort: { key: "status", descending: false } },
      ["img_001", "c", "d", "IMG_002", "b"],
    ],
    // The image column's key sorts by the display name.
    [
      { sort: { key: "path", descending: true } },
      ["img_001", "d", "c", "b", "IMG_002"],
    ],
  ])("%o keeps %o", (q, names) => {
    expect(filterAndSort(rows(), query(q)).map((r) => r.name)).toEqual(names);
  });

  it("sorts the whole list before paging", () => {
    const many = Array.from({ length: 31 }, (_, i) => ({
      ...newRow(`/p/f${i}.png`),
      compressed: i * 10,
    }));
    const sorted = filterAndSort(
      many,
      query({ sort: { key: "compressed", descending: true } }),
    );
    expect(pageOf(sorted, 1, 15)[0].name).toBe("f30");
    expect(pageCount(sorted.length, 15)).toBe(3);
    expect(pageOf(sorted, 3, 15).map((r) => r.name)).toEqual(["f0"]);
    expect(pageCount(0, 15)).toBe(1);
  });

  it("sorts ratios by value, not as text", () => {
    const list = ["9.00%", "-12.50%", "75.00%"].map((ratio, i) => ({
      ...newRow(`/p/r${i}.png`),
      ratio,
    }));
    const sorted = filterAndSort(
      list,
      query({ sort: { key: "ratio", descending: false } }),
    );
    expect(sorted.map((r) => r.ratio)).toEqual(["-12.50%", "9.00%", "75.00%"]);
  });
});

describe("addresses and dropped text", () => {
  it.each([
    ["/pics/a b#1.png", 0.5, undefined, "/pics/a%20b%231.png?t=0.5"],
    ["pics/c.png", undefined, 96, "/pics/c.png?t=&w=96"],
  ])("%s with token %s width %s is asked as %s", (path, token, width, url) =>
    expect(previewUrl(path, token, width)).toBe(url),
  );

  it.each<[string, string, string[]]>([
    [
      "# from a file manager\r\nfile:///pics/a%20b.png\r\nhttp://x/y.png\r\nfile:///pics/c.JPG",
      "ignored",
      ["/pics/a b.png", "/pics/c.JPG"],
    ],
    [
      "",
      "/pics/a.png\nrelative.png\n\nfile:///pics/b.gif\n",
      ["/pics/a.png", "/pics/b.gif"],
    ],
    ["", "just words", []],
  ])("uri-list %j, text %j give %j", (uris, plain, paths) =>
    expect(droppedTextPaths(uris, plain)).toEqual(paths),
  );
});

describe("failures and the end of a run", () => {
  it.each([
    ["notAFolder", "reasonNotAFolder"],
    ["noSpace", "reasonNoSpace"],
    ["needsEngine", "reasonNeedsEngine"],
    ["changed", "reasonChanged"],
    ["damaged", "reasonDamaged"],
    ["somethingNew", "reasonOther"],
    ["", null],
    [undefined, null],
  ])("code %j shows %j", (code, key) => {
    expect(reasonKey(code)).toBe(key);
  });

  const rows = (...statuses: FileStatus[]) =>
    statuses.map((status) => ({ status }));
  it.each([
    [rows("done", "done"), { kind: "success" }],
    [rows(), { kind: "success" }],
    [rows("done", "pending"), { kind: "success" }],
    [rows("done", "error", "done"), { kind: "partial", failed: 1, total: 3 }],
    [rows("error", "error"), { kind: "none", failed: 2 }],
    [rows("error", "pending"), { kind: "none", failed: 1 }],
  ])("%j ends as %j", (ended, outcome) => {
    expect(runOutcome(ended)).toEqual(outcome);
  });
});

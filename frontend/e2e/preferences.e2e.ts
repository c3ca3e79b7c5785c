/**
 * The preferences dialog and the settings page against the real backend:
 * plans made and brought up to date at start, plan operations, format
 * controls and what reaches conf.json, the built-in lossless WebP, and the
 * engine path with its version check. Screenshots of the dialog go to
 * test-results/screens/.
 */
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import type { Locator, Page } from "@playwright/test";
import { bridgeCalls } from "./bridgeCalls";
import { expect as baseExpect, test, type Serve } from "./fixtures";
import { LOAD_TIMEOUT, ready } from "./pages";

test.describe.configure({ timeout: 180_000 });

// Saves and reloads go through the backend; a loaded machine needs time.
const expect = baseExpect.configure({ timeout: 20_000 });

const screens = path.resolve(
  path.dirname(fileURLToPath(import.meta.url)),
  "../test-results/screens",
);

const VIPS = "/usr/bin/vips";

type Filter = { name: string; argsType: string; args?: string };
type Plan = {
  name: string;
  enable?: boolean;
  isDefault?: boolean;
  version: string;
  groups: { name: string; filters: Filter[] }[];
};

function conf(serve: Serve): any {
  const file = path.join(serve.configDir, "conf.json");
  return fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, "utf8")) : null;
}

const plans = (serve: Serve): Plan[] => conf(serve)?.plans ?? [];

function filterOf(plan: Plan, name: string): Filter | undefined {
  return plan.groups.flatMap((g) => g.filters).find((f) => f.name === name);
}

/** Counts the bridge calls of one operation the page makes. */
function countCalls(page: Page, operation: string): () => number {
  let count = 0;
  page.on("request", (request) => {
    count += bridgeCalls(request).filter((c) => c.name === operation).length;
  });
  return () => count;
}

async function start(page: Page, serve: Serve) {
  await page.goto(serve.url);
  await ready(page);
}

/** Starts and waits until the settings file holds the first plan. */
async function startWithPlan(page: Page, serve: Serve) {
  await start(page, serve);
  await expect
    .poll(() => plans(serve).length, { timeout: LOAD_TIMEOUT })
    .toBe(1);
}

async function openDialog(page: Page): Promise<Locator> {
  await page.getByRole("button", { name: "Preferences", exact: true }).click();
  const dialog = page.getByRole("dialog", { name: "Preferences", exact: true });
  await expect(dialog).toBeVisible({ timeout: LOAD_TIMEOUT });
  return dialog;
}

async function choose(
  page: Page,
  scope: Locator,
  label: string,
  option: string,
) {
  await scope.getByRole("combobox", { name: label, exact: true }).click();
  await page.getByRole("option", { name: option, exact: true }).click();
}

const PLAN_NAME = (dialog: Locator) =>
  dialog.getByRole("combobox", { name: "Preferences", exact: true });

test.describe("plans at start", () => {
  test.use({
    serveOptions: {
      conf: { quality: 80, target: "originType", outDir: "/tmp" },
    },
  });

  test("settings without plans get one default plan, written once, the record keeping its values", async ({
    page,
    serve,
  }) => {
    const saves = countCalls(page, "config.Config.SetConfig");
    await startWithPlan(page, serve);
    const [plan] = plans(serve);
    expect(plan).toMatchObject({
      name: "Default Preferences",
      isDefault: true,
      enable: true,
      version: "1.0.7",
    });
    expect(plan.groups.map((g) => g.name)).toEqual([
      "convert-format",
      "generate-size",
      "save-as",
    ]);
    expect(filterOf(plan, "outDir")!.args).toBe(
      path.join(serve.home, "Brevalo"),
    );
    expect(conf(serve).outDir).toBe("/tmp");
    const dialog = await openDialog(page);
    await expect(PLAN_NAME(dialog)).toHaveValue("Default Preferences");
    expect(saves()).toBe(1);
  });
});

test.describe("a 1.0.6 plan", () => {
  test.use({
    serveOptions: {
      conf: {
        target: "png",
        plans: [
          {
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
                filters: [{ name: "prefix", argsType: "string", args: "web-" }],
              },
            ],
          },
        ],
      },
    },
  });

  test("is brought to 1.0.7 keeping its name and values and gaining the missing filters", async ({
    page,
    serve,
  }) => {
    await start(page, serve);
    await expect
      .poll(() => plans(serve)[0]?.version, { timeout: LOAD_TIMEOUT })
      .toBe("1.0.7");
    const [plan] = plans(serve);
    expect(plan.name).toBe("Mine");
    expect(filterOf(plan, "target")!.args).toBe("png");
    expect(filterOf(plan, "pngOption.dither")!.args).toBe("0.5");
    expect(filterOf(plan, "prefix")!.args).toBe("web-");
    expect(filterOf(plan, "webpOption.effort")!.args).toBe("4");
    expect(filterOf(plan, "sizes")!.args).toBe("[]");
    expect(filterOf(plan, "tiffOption.keep")!.args).toBe("none");
    const dialog = await openDialog(page);
    await expect(PLAN_NAME(dialog)).toHaveValue("Mine");
    await expect(
      dialog.getByRole("button", { name: "Delete", exact: true }),
    ).toBeVisible();
  });
});

test.describe("plan operations", () => {
  test("add, refuse duplicate and empty names, rename, delete and reset", async ({
    page,
    serve,
  }) => {
    await startWithPlan(page, serve);
    const dialog = await openDialog(page);
    // The default plan has no delete button.
    await expect(
      dialog.getByRole("button", { name: "Delete", exact: true }),
    ).toHaveCount(0);

    const named = async (button: string, name: string) => {
      // A click outside closes a panel left open by a refused name.
      await dialog.getByRole("heading", { name: "Preferences" }).click();
      await expect(
        page.getByRole("textbox", { name: "Name", exact: true }),
      ).toHaveCount(0);
      await dialog.getByRole("button", { name: button, exact: true }).click();
      const field = page.getByRole("textbox", { name: "Name", exact: true });
      await field.fill(name);
      await page.getByRole("button", { name: "Save", exact: true }).click();
    };

    await named("New Preferences", "Web");
    await expect(PLAN_NAME(dialog)).toHaveValue("Web");
    await expect
      .poll(() => plans(serve).map((p) => [p.name, Boolean(p.enable)]))
      .toEqual([
        ["Default Preferences", false],
        ["Web", true],
      ]);
    const saved = conf(serve);
    expect(saved.outDir).toBe(path.join(serve.home, "Brevalo"));
    expect(saved.target).toBe("originType");
    expect(saved.sizes).toBeNull();

    for (const [name, message] of [
      ["Web", "Please do not use the same preferences name"],
      ["   ", "Please enter the preferences name"],
    ]) {
      await named("New Preferences", name);
      await expect(page.getByText(message)).toBeVisible();
    }
    await named("Rename", "Default Preferences");
    await expect(
      page.getByText("Please do not use the same preferences name").last(),
    ).toBeVisible();
    expect(plans(serve).map((p) => p.name)).toEqual([
      "Default Preferences",
      "Web",
    ]);

    await named("Rename", "  Print ");
    await expect(PLAN_NAME(dialog)).toHaveValue("Print");
    await expect
      .poll(() => plans(serve).map((p) => p.name))
      .toEqual(["Default Preferences", "Print"]);

    await dialog.getByRole("button", { name: "Delete", exact: true }).click();
    await expect(PLAN_NAME(dialog)).toHaveValue("Default Preferences");
    await expect
      .poll(() => plans(serve).map((p) => [p.name, Boolean(p.enable)]))
      .toEqual([["Default Preferences", true]]);

    await named("New Preferences", "Web");
    await expect.poll(() => plans(serve).length).toBe(2);
    await dialog
      .getByRole("button", { name: "Reset All", exact: true })
      .click();
    await page
      .getByTestId("reset-panel")
      .getByRole("button", { name: "Delete", exact: true })
      .click();
    await expect(dialog).toBeHidden();
    await expect
      .poll(() => plans(serve).map((p) => [p.name, p.isDefault, p.enable]))
      .toEqual([["Default Preferences", true, true]]);
    const again = await openDialog(page);
    await expect(PLAN_NAME(again)).toHaveValue("Default Preferences");
  });
});

test.describe("format panels with the engine set", () => {
  test.use({
    serveOptions: {
      conf: {
        libvipscmdpath: VIPS,
        target: "originType",
        webpOption: { q: 80, effort: 4 },
      },
    },
  });

  test("controls reach the plan and the record; uncontrolled fields keep their defaults", async ({
    page,
    serve,
  }) => {
    await startWithPlan(page, serve);
    let dialog = await openDialog(page);
    await expect(
      dialog.getByRole("slider", { name: "Image Quality" }),
    ).toHaveCount(1); // WebP's own, not the built-in one
    await expect(dialog.getByTestId("builtin-quality")).toHaveCount(0);
    await expect(
      dialog.getByRole("button", {
        name: "You need to install the libvips plugin first.",
      }),
    ).toHaveCount(0);

    // PNG dithering to 0.5 with the keyboard, in steps of 0.1.
    await dialog.getByRole("tab", { name: "PNG" }).click();
    const dither = dialog.getByRole("slider", { name: "Dithering" });
    await dither.focus();
    for (let i = 0; i < 5; i++) await page.keyboard.press("ArrowLeft");
    await expect(dither).toHaveAttribute("aria-valuenow", "0.5");
    await expect.poll(() => conf(serve).pngOption.dither).toBe(0.5);
    expect(filterOf(plans(serve)[0], "pngOption.dither")!.args).toBe("0.5");

    // GIF interframe error to 10 by dragging with the mouse.
    await dialog.getByRole("tab", { name: "GIF" }).click();
    const interframe = dialog.getByRole("slider", {
      name: "Interframe Max Error",
    });
    await interframe.hover();
    const thumb = (await interframe.boundingBox())!;
    const track = (await interframe.locator("xpath=..").boundingBox())!;
    await page.mouse.move(
      thumb.x + thumb.width / 2,
      thumb.y + thumb.height / 2,
    );
    await page.mouse.down();
    const goal = track.x + (track.width * 10) / 32;
    for (let x = thumb.x + thumb.width / 2; x > goal; x -= 8)
      await page.mouse.move(x, thumb.y + thumb.height / 2);
    await page.mouse.move(goal, thumb.y + thumb.height / 2);
    await page.mouse.up();
    const shown = Number(await interframe.getAttribute("aria-valuenow"));
    for (let v = shown; v < 10; v++) await page.keyboard.press("ArrowRight");
    for (let v = shown; v > 10; v--) await page.keyboard.press("ArrowLeft");
    await expect(interframe).toHaveAttribute("aria-valuenow", "10");
    await expect
      .poll(() => conf(serve).gifOption["interframe-maxerror"])
      .toBe(10);

    // TIFF metadata "Preserve" survives reopening the dialog.
    await dialog.getByRole("tab", { name: "TIFF" }).click();
    await choose(
      page,
      dialog.getByTestId("format-panel-tiffOption"),
      "Retain Metadata",
      "Preserve",
    );
    await expect
      .poll(() => conf(serve).tiffOption.keep)
      .toBe("exif:xmp:iptc:icc:other:all");
    await page.keyboard.press("Escape");
    await expect(dialog).toBeHidden();
    dialog = await openDialog(page);
    await dialog.getByRole("tab", { name: "TIFF" }).click();
    await expect(
      dialog
        .getByTestId("format-panel-tiffOption")
        .getByRole("combobox", { name: "Retain Metadata", exact: true }),
    ).toHaveValue("Preserve");

    // Wide ranges have a number field; a typed value out of range is clamped.
    const tileWidth = dialog
      .getByTestId("format-panel-tiffOption")
      .getByRole("textbox", { name: "Tile Width (in Pixels)" });
    await tileWidth.fill("99999");
    await expect.poll(() => conf(serve).tiffOption.tile_width).toBe(32768);

    // A chip turns the record's switch on.
    await dialog.getByRole("tab", { name: "WebP" }).click();
    await dialog.getByText("Near Lossless", { exact: true }).click();
    await expect.poll(() => conf(serve).webpOption.near_lossless).toBe(true);

    const saved = conf(serve);
    expect(saved.webpOption.effort).toBe(4);
    expect(filterOf(plans(serve)[0], "webpOption.effort")!.args).toBe("4");
  });

  test("a slider drag's last value is the backend's last write", async ({
    page,
    serve,
  }) => {
    await startWithPlan(page, serve);
    const saves = countCalls(page, "config.Config.SetConfig");
    const dialog = await openDialog(page);
    const quality = dialog.getByRole("slider", { name: "Image Quality" });
    // Hovering waits until the dialog has finished opening: measured during
    // its transition, the box is elsewhere and the press misses.
    await quality.hover();
    const box = (await quality.boundingBox())!;
    const y = box.y + box.height / 2;
    await page.mouse.move(box.x + box.width / 2, y);
    await page.mouse.down();
    for (let i = 1; i <= 12; i++)
      await page.mouse.move(box.x + box.width / 2 - i * 12, y);
    await page.mouse.up();
    const last = Number(await quality.getAttribute("aria-valuenow"));
    expect(last).toBeLessThan(80);
    await expect.poll(() => conf(serve).webpOption.q).toBe(last);
    expect(saves()).toBeGreaterThan(1);
  });
});

test.describe("without the engine", () => {
  test.use({ serveOptions: { conf: { target: "webp", quality: 80 } } });

  test("lossless makes the built-in route write VP8L", async ({
    page,
    serve,
    bridge,
  }) => {
    await startWithPlan(page, serve);
    const dialog = await openDialog(page);
    await choose(page, dialog, "Image Format", "WebP");
    await page.mouse.move(1, 1);
    await page.screenshot({ path: path.join(screens, "prefs-no-engine.png") });
    const lossless = dialog
      .getByTestId("builtin-quality")
      .getByRole("checkbox", {
        name: "Lossless: make files smaller without changing a pixel",
      });
    await lossless.check();
    await expect.poll(() => conf(serve).lossless).toBe(true);
    await expect
      .poll(() => filterOf(plans(serve)[0], "lossless")!.args)
      .toBe("1");
    await expect(
      dialog
        .getByTestId("builtin-quality")
        .getByRole("slider", { name: "Image Quality" }),
    ).toBeVisible();

    // The output folder typed in the save-as tab reaches the record.
    const outDir = path.join(serve.home, "out");
    fs.mkdirSync(outDir);
    await dialog.getByRole("tab", { name: "Save To" }).click();
    await dialog.getByRole("textbox", { name: "Save To" }).fill(outDir);
    await expect.poll(() => conf(serve).outDir).toBe(outDir);
    expect(filterOf(plans(serve)[0], "outDir")!.args).toBe(outDir);

    const source = path.join(serve.home, "pic.png");
    execFileSync(VIPS, ["black", source, "8", "6"]);
    await page.addScriptTag({ content: bridge });
    await page.evaluate(async (file) => {
      const b = (window as any).BrevaloBridge;
      await b.FileManager.HandleFile(
        JSON.stringify({
          path: file,
          preview: file,
          ext: "png",
          type: "png",
          id: "1",
          name: "pic",
        }),
      );
      await b.FileManager.Convert();
    }, source);
    const out = fs.readFileSync(path.join(outDir, "pic.webp"));
    expect(out.subarray(12, 16).toString("latin1")).toBe("VP8L");
  });
});

test.describe("without the engine, a format the built-in route writes", () => {
  test.use({ serveOptions: { conf: { target: "jpg", quality: 80 } } });

  test("has a live panel: progressive on makes the built-in JPEG progressive", async ({
    page,
    serve,
    bridge,
  }) => {
    await startWithPlan(page, serve);
    const dialog = await openDialog(page);
    const panel = dialog.getByTestId("format-panel-jpgOption");
    await expect(panel).toBeVisible();
    await expect(
      dialog.getByRole("button", {
        name: "You need to install the libvips plugin first.",
      }),
    ).toBeHidden();
    // What the built-in encoder reads is live; the rest is the engine's.
    const progressive = panel.getByRole("checkbox", {
      name: "Progressive Image",
    });
    await expect(progressive).toBeEnabled();
    await expect(
      panel.getByRole("checkbox", { name: /Apply trellis quantization/ }),
    ).toBeEnabled();
    await expect(
      panel.getByRole("checkbox", { name: /Apply overshooting/ }),
    ).toBeDisabled();
    await expect(
      panel.getByText("libvips only", { exact: true }).first(),
    ).toBeVisible();
    await page.screenshot({
      path: path.join(screens, "prefs-no-engine-jpeg.png"),
    });
    await panel.getByText("Progressive Image", { exact: true }).click();
    await expect(progressive).toBeChecked();
    await expect.poll(() => conf(serve).jpgOption.interlace).toBe(true);
    await expect
      .poll(() => filterOf(plans(serve)[0], "jpgOption.interlace")!.args)
      .toBe("1");

    const outDir = path.join(serve.home, "out");
    fs.mkdirSync(outDir);
    await dialog.getByRole("tab", { name: "Save To" }).click();
    await dialog.getByRole("textbox", { name: "Save To" }).fill(outDir);
    await expect.poll(() => conf(serve).outDir).toBe(outDir);

    const source = path.join(serve.home, "pic.png");
    execFileSync(VIPS, ["gaussnoise", source, "64", "48"]);
    await page.addScriptTag({ content: bridge });
    await page.evaluate(async (file) => {
      const b = (window as any).BrevaloBridge;
      await b.FileManager.HandleFile(
        JSON.stringify({
          path: file,
          preview: file,
          ext: "png",
          type: "png",
          id: "1",
          name: "pic",
        }),
      );
      await b.FileManager.Convert();
    }, source);
    const out = fs.readFileSync(path.join(outDir, "pic.jpg"));
    // A progressive frame (SOF2), no baseline one (SOF0).
    expect(out.includes(Buffer.from([0xff, 0xc2]))).toBe(true);
    expect(out.includes(Buffer.from([0xff, 0xc0]))).toBe(false);

    // JPEG 2000 is written by the built-in route too: no layer over its panel.
    await dialog
      .getByRole("tab", { name: "Convert format", exact: true })
      .click();
    await dialog
      .getByRole("combobox", { name: "Image Format", exact: true })
      .click();
    await page
      .getByRole("option", { name: /JP2K/ })
      .getByText("JP2K", { exact: true })
      .click();
    await expect.poll(() => conf(serve).target).toBe("jp2");
    await expect(dialog.getByTestId("format-panel-jp2kOption")).toBeVisible();
    await expect(
      dialog.getByRole("button", {
        name: "You need to install the libvips plugin first.",
      }),
    ).toBeHidden();
  });
});

test.describe("a newcomer without the engine", () => {
  test.use({ serveOptions: { conf: { target: "originType", quality: 80 } } });

  test("sees no engine tag on the default target, picks JPEG XL and gets a JPEG recompressed losslessly", async ({
    page,
    serve,
    bridge,
  }) => {
    await startWithPlan(page, serve);
    const dialog = await openDialog(page);
    const target = dialog.getByRole("combobox", {
      name: "Image Format",
      exact: true,
    });
    await expect(target).toHaveValue("Original Image Format");
    await expect(dialog.getByText("Libvips", { exact: true })).toHaveCount(0);
    await target.click();
    // Every target is written by the built-in route: no tag and no link.
    await expect(page.getByRole("listbox")).toBeVisible();
    await expect(page.getByText("Go to settings")).toHaveCount(0);
    for (const name of [
      "GIF",
      "TIFF",
      "HEIF",
      "JP2K",
      "JXL",
      "Original Image Format",
    ])
      await expect(
        page.getByRole("option", { name, exact: true }),
      ).toBeVisible();
    await page.getByRole("option", { name: "JXL", exact: true }).click();
    await expect.poll(() => conf(serve).target).toBe("jxl");

    const panel = dialog.getByTestId("format-panel-jxlOption");
    await expect(panel).toBeVisible();
    await expect(panel.getByRole("slider", { name: "Effort" })).toBeEnabled();
    await expect(
      dialog.getByRole("button", {
        name: "You need to install the libvips plugin first.",
      }),
    ).toBeHidden();
    await dialog
      .getByTestId("builtin-quality")
      .getByRole("checkbox", {
        name: "Lossless: make files smaller without changing a pixel",
      })
      .check();
    await expect.poll(() => conf(serve).lossless).toBe(true);

    const outDir = path.join(serve.home, "out");
    fs.mkdirSync(outDir);
    await dialog.getByRole("tab", { name: "Save To" }).click();
    await dialog.getByRole("textbox", { name: "Save To" }).fill(outDir);
    await expect.poll(() => conf(serve).outDir).toBe(outDir);

    const source = path.join(serve.home, "pic.jpg");
    execFileSync(VIPS, ["gaussnoise", source, "64", "48"]);
    await page.addScriptTag({ content: bridge });
    await page.evaluate(async (file) => {
      const b = (window as any).BrevaloBridge;
      await b.FileManager.HandleFile(
        JSON.stringify({
          path: file,
          preview: file,
          ext: "jpg",
          type: "jpg",
          id: "1",
          name: "pic",
        }),
      );
      await b.FileManager.Convert();
    }, source);
    const out = fs.readFileSync(path.join(outDir, "pic.jxl"));
    // A bare JPEG XL codestream, smaller than the JPEG it holds.
    expect([out[0], out[1]]).toEqual([0xff, 0x0a]);
    expect(out.length).toBeLessThan(fs.statSync(source).size);
  });
});

test.describe("what outputs keep", () => {
  test("the save-as tab's metadata choice, dates and animations switches and size budget reach the record and the plan", async ({
    page,
    serve,
  }) => {
    await startWithPlan(page, serve);
    const dialog = await openDialog(page);
    await dialog.getByRole("tab", { name: "Save To" }).click();
    const group = dialog.getByRole("radiogroup", { name: "Metadata" });
    await expect(
      group.getByRole("radio", { name: "None", exact: true }),
    ).toBeChecked();
    await group.getByRole("radio", { name: "Without location" }).click();
    await dialog
      .getByRole("switch", { name: "Keep the source's file dates" })
      .click();
    // On from the start; turned off it writes first frames only.
    const animations = dialog.getByRole("switch", { name: "Keep animations" });
    await expect(animations).toBeChecked();
    await animations.click();
    await dialog.getByRole("textbox", { name: "Size budget (KB)" }).fill("200");
    await expect
      .poll(() => {
        const c = conf(serve);
        return [c.metadata, c.keepDates, c.keepAnimations, c.maxBytes];
      })
      .toEqual(["nolocation", true, false, 200 * 1024]);
    const [plan] = plans(serve);
    expect(filterOf(plan, "metadata")!.args).toBe("nolocation");
    expect(filterOf(plan, "keepDates")!.args).toBe("1");
    expect(filterOf(plan, "keepAnimations")!.args).toBe("0");
    expect(filterOf(plan, "maxBytes")!.args).toBe(String(200 * 1024));

    // An emptied budget field means no budget.
    await dialog.getByRole("textbox", { name: "Size budget (KB)" }).fill("");
    await expect.poll(() => conf(serve).maxBytes).toBe(0);
  });
});

test.describe("settings page", () => {
  test("typing the engine path checks it per keystroke; the hint shows only without an engine", async ({
    page,
    serve,
  }) => {
    test.slow();
    const saves = countCalls(page, "config.Config.SetConfig");
    const checks = countCalls(page, "libvips.Libvips.CheckVipsVersion");
    await page.goto(`${serve.origin}/settings?token=${serve.token}`);
    await ready(page);
    await expect(page.getByText("sudo apt install libvips-tools")).toBeVisible({
      timeout: LOAD_TIMEOUT,
    });
    await expect.poll(() => checks()).toBe(1);
    await page.setViewportSize({ width: 830, height: 556 });
    await page.screenshot({
      path: path.join(screens, "settings-no-engine-830.png"),
    });
    const before = saves();
    const field = page.getByRole("textbox", { name: "Configure Libvips" });
    // The example is where Debian installs the tool.
    await expect(field).toHaveAttribute(
      "placeholder",
      "Please select the installation path for libvips, such as /usr/bin/vips",
    );
    await field.pressSequentially(VIPS);
    // One save and one tool start per keystroke, one after another: slow on
    // a busy machine.
    await expect(page.getByTestId("engine-version")).toBeVisible({
      timeout: 3 * LOAD_TIMEOUT,
    });
    await expect(page.getByTestId("engine-version")).toContainText("vips");
    await expect.poll(() => saves() - before).toBe(VIPS.length);
    await expect.poll(() => checks()).toBe(1 + VIPS.length);
    await expect(page.getByTestId("install-hint")).toHaveCount(0);
    expect(conf(serve).libvipscmdpath).toBe(VIPS);

    // Without a display the picker answers the stored path: nothing changes.
    await page.getByRole("button", { name: "Choose file" }).click();
    await expect(field).toHaveValue(VIPS);
    expect(conf(serve).libvipscmdpath).toBe(VIPS);

    await page.getByRole("button", { name: "Reset All" }).click();
    await expect.poll(() => plans(serve).length).toBe(1);
    await expect(field).toHaveValue(VIPS);
    await expect(page.getByTestId("engine-version")).toBeVisible();
  });
});

test.describe("screenshots", () => {
  test.use({
    serveOptions: { conf: { libvipscmdpath: VIPS, target: "originType" } },
  });

  test("the dialog in both themes, English and German, at 960x640 and the minimum size", async ({
    page,
    serve,
  }) => {
    await startWithPlan(page, serve);
    for (const language of ["en", "de"]) {
      const t = JSON.parse(
        fs.readFileSync(
          path.resolve(
            path.dirname(fileURLToPath(import.meta.url)),
            `../public/locales/${language}/translation.json`,
          ),
          "utf8",
        ),
      );
      for (const theme of ["light", "dark"]) {
        await page.evaluate(
          ([l, t]) => {
            localStorage.setItem("brevalo-language", JSON.stringify(l));
            localStorage.setItem("theme", t);
          },
          [language, theme],
        );
        for (const [w, h] of [
          [960, 640],
          [830, 556],
        ]) {
          await page.setViewportSize({ width: w, height: h });
          await page.reload();
          await ready(page);
          await page
            .getByRole("button", { name: t.configuration, exact: true })
            .click();
          const dialog = page.getByRole("dialog", {
            name: t.configuration,
            exact: true,
          });
          await expect(dialog).toBeVisible();
          await dialog.getByRole("tab", { name: "JPEG" }).click();
          await page.mouse.move(1, 1);
          await page.screenshot({
            path: path.join(screens, `prefs-${language}-${theme}-${w}.png`),
          });
          await dialog.getByRole("tab", { name: t.generateSize }).click();
          await dialog.getByRole("button", { name: t.addsize }).click();
          await page.screenshot({
            path: path.join(
              screens,
              `prefs-size-${language}-${theme}-${w}.png`,
            ),
          });
          await dialog.getByRole("tab", { name: t.saveTo }).click();
          await page.screenshot({
            path: path.join(
              screens,
              `prefs-save-${language}-${theme}-${w}.png`,
            ),
          });
          // What outputs keep sits below the fold at these sizes.
          const budget = dialog.getByRole("textbox", { name: t.maxSize });
          await budget.scrollIntoViewIfNeeded();
          await expect(budget).toBeVisible();
          await page.screenshot({
            path: path.join(
              screens,
              `prefs-keep-${language}-${theme}-${w}.png`,
            ),
          });
        }
      }
    }
  });
});

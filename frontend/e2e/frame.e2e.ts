/**
 * The frame end to end through brevalo-serve: views of the main document,
 * routes, keyboard shortcuts, the title strip and sidebar, both themes.
 * Screenshots of both themes with the sidebar compact and expanded are left
 * in test-results/screens/.
 */
import path from "node:path";
import { fileURLToPath } from "node:url";
import type { Page } from "@playwright/test";
import { expect, test } from "./fixtures";
import { open, ready, reload } from "./pages";

test.describe.configure({ timeout: 120_000 });

const screens = path.resolve(
  path.dirname(fileURLToPath(import.meta.url)),
  "../test-results/screens",
);

const section = (page: Page, name: string) =>
  page.locator(`section[data-page="${name}"]`);

async function expectView(page: Page, name: string) {
  for (const other of ["home", "analytics", "settings"]) {
    if (other === name) await expect(section(page, other)).toBeVisible();
    else await expect(section(page, other)).toBeHidden();
  }
}

/** Tags the three sections' elements, to tell later whether they were drawn anew. */
async function tagSections(page: Page) {
  await page.evaluate(() => {
    document
      .querySelectorAll("section[data-page]")
      .forEach((s) => ((s as any).__tag = "kept"));
  });
}

async function sectionsKept(page: Page) {
  return page.evaluate(() =>
    [...document.querySelectorAll("section[data-page]")].map(
      (s) => (s as any).__tag ?? "new",
    ),
  );
}

test.describe("main document", () => {
  test.use({
    serveOptions: { stats: { byteCount: 2048, imageCount: 3, timeCount: 999 } },
  });

  test("sidebar links switch views and keep every view's state", async ({
    app,
  }) => {
    await ready(app);
    await expectView(app, "home");
    await expect(app.getByTestId("nav-home")).toHaveAttribute(
      "aria-current",
      "page",
    );
    await expect(
      section(app, "analytics").getByTestId("stat-saved-value"),
    ).toHaveText("2.00 KB");
    await tagSections(app);
    await app.evaluate(() => ((window as any).__sameDocument = true));

    await app.getByTestId("nav-analytics").click();
    await expect(app).toHaveURL(/\/\?page=analytics$/);
    await expectView(app, "analytics");
    await expect(app.getByTestId("nav-analytics")).toHaveAttribute(
      "aria-current",
      "page",
    );

    await app.getByTestId("nav-settings").click();
    await expect(app).toHaveURL(/\/\?page=settings$/);
    await expectView(app, "settings");

    await app.getByTestId("nav-home").click();
    await expectView(app, "home");
    expect(await sectionsKept(app)).toEqual(["kept", "kept", "kept"]);
    expect(await app.evaluate(() => (window as any).__sameDocument)).toBe(true);
  });

  test("keyboard shortcuts go to the views", async ({ app }) => {
    await ready(app);
    await tagSections(app);
    await app.keyboard.press("Control+2");
    await expect(app).toHaveURL(/\/\?page=analytics$/);
    await expectView(app, "analytics");
    await app.keyboard.press("Control+1");
    await expectView(app, "home");
    await app.keyboard.press("Control+3");
    await expectView(app, "settings");
    await app.keyboard.press("Control+1");
    await app.keyboard.press("Control+Comma");
    await expect(app).toHaveURL(/\/\?page=settings$/);
    await expectView(app, "settings");
    // Meta is Mod only on macOS.
    await app.keyboard.press("Meta+2");
    await expectView(app, "settings");
    expect(await sectionsKept(app)).toEqual(["kept", "kept", "kept"]);
  });

  test("an unknown page value shows the home view", async ({ app, serve }) => {
    await open(app, `${serve.origin}/?page=about`);
    await expectView(app, "home");
  });
});

test.describe("routes", () => {
  test.use({
    serveOptions: {
      stats: { byteCount: 1536, imageCount: 7, timeCount: 12_500 },
    },
  });

  test("standalone views, the about page and the not-found document", async ({
    app,
    serve,
  }) => {
    await ready(app);
    await open(app, `${serve.origin}/analytics`);
    await expect(app.getByTestId("stat-saved-value")).toHaveText("1.50 KB");
    await expect(app.getByTestId("nav-analytics")).toHaveAttribute(
      "aria-current",
      "page",
    );
    await expect(app.locator("section[data-page]")).toHaveCount(0);

    await open(app, `${serve.origin}/settings`);
    await expect(app.getByRole("heading", { name: "Settings" })).toBeVisible();
    await expect(app.getByTestId("sidebar")).toBeVisible();

    await open(app, `${serve.origin}/about`);
    await expect(app.getByRole("heading", { name: "About" })).toBeVisible();
    await expect(app.getByTestId("sidebar")).toBeVisible();

    await open(app, `${serve.origin}/404`, "h1");
    await expect(app.getByRole("heading", { name: "404" })).toBeVisible();
    await expect(app.getByText("This page could not be found.")).toBeVisible();
    await expect(app.getByTestId("sidebar")).toHaveCount(0);
  });
});

test.describe("title strip and sidebar", () => {
  test("without a desktop layout the close button sits alone at the top right", async ({
    app,
  }) => {
    await ready(app);
    const close = app.getByRole("button", { name: "Close", exact: true });
    await expect(close).toBeVisible();
    await expect(
      app.getByRole("button", { name: "Minimise", exact: true }),
    ).toHaveCount(0);
    const box = (await close.boundingBox())!;
    const width = app.viewportSize()!.width;
    expect([width - (box.x + box.width), box.y, box.width, box.height]).toEqual(
      [8, 6, 24, 24],
    );
    // Keyboard: the button takes the focus and shows it.
    await close.focus();
    await expect(close).toBeFocused();
    await expect(close).toHaveCSS("outline-style", "solid");
  });

  test.describe("with the desktop's buttons on the left", () => {
    test.use({
      serveOptions: { decorationLayout: "close,minimize,maximize:" },
    });
    test("they follow its order, in both themes", async ({ app }) => {
      await ready(app);
      const boxes = await Promise.all(
        ["Close", "Minimise", "Maximise"].map(async (name) => {
          const button = app.getByRole("button", { name, exact: true });
          await expect(button).toBeVisible();
          return button.boundingBox();
        }),
      );
      expect(boxes.map((b) => [b!.x, b!.y, b!.width, b!.height])).toEqual([
        [8, 6, 24, 24],
        [38, 6, 24, 24],
        [68, 6, 24, 24],
      ]);
      await expect(app.getByTestId("window-buttons-right")).toHaveCount(0);
      for (const theme of ["light", "dark"]) {
        await app.evaluate((t) => localStorage.setItem("theme", t), theme);
        await app.reload();
        await ready(app);
        await app.getByRole("button", { name: "Minimise" }).hover();
        await app.screenshot({
          path: path.join(screens, `window-buttons-left-${theme}.png`),
          clip: { x: 0, y: 0, width: 320, height: 80 },
        });
      }
    });
  });

  test("the top strip and the sidebar move the window, their controls do not", async ({
    app,
  }) => {
    await ready(app);
    // The window buttons follow the desktop's layout, which the page asks
    // for after its first paint.
    await expect(app.locator(".brevalo-window-button").first()).toBeAttached();
    const marks = await app.evaluate(() => {
      const drag = (el: Element | null) =>
        el && getComputedStyle(el).getPropertyValue("--brevalo-drag").trim();
      const strip = document.querySelector("[data-testid=title-drag]")!;
      return {
        strip: drag(strip),
        stripHeight: strip.getBoundingClientRect().height,
        stripWidth: strip.getBoundingClientRect().width,
        sidebar: drag(document.querySelector("[data-testid=sidebar]")),
        link: drag(document.querySelector("[data-testid=nav-home]")),
        button: drag(document.querySelector("[data-testid=check-version]")),
        light: drag(document.querySelector(".brevalo-window-button")),
        width: window.innerWidth,
      };
    });
    expect(marks).toMatchObject({
      strip: "drag",
      stripHeight: 24,
      sidebar: "drag",
    });
    expect(marks.stripWidth).toBe(marks.width);
    expect([marks.link, marks.button, marks.light]).toEqual([
      "no-drag",
      "no-drag",
      "no-drag",
    ]);
  });

  test("the sidebar starts compact, expands and collapses", async ({ app }) => {
    await ready(app);
    const sidebar = app.getByTestId("sidebar");
    await expect
      .poll(async () => (await sidebar.boundingBox())!.width)
      .toBe(83);
    await expect(app.getByTestId("brand")).toHaveCount(0);
    await app.getByTestId("nav-analytics").hover();
    await expect(app.getByRole("tooltip")).toHaveText("Analytics");
    await app.getByTestId("support").hover();
    // The previous tooltip fades out while the next one appears.
    await expect(app.getByRole("tooltip", { name: "Support" })).toBeVisible();
    await expect(app.getByRole("tooltip", { name: "Analytics" })).toHaveCount(
      0,
    );
    // A click closes the tooltip though the pointer stays on the button.
    // The Support tooltip may still be fading out here, so each is named.
    await app.getByTestId("theme-toggle").hover();
    await expect(
      app.getByRole("tooltip", { name: "Dark Theme" }),
    ).toBeVisible();
    await app.getByTestId("theme-toggle").click();
    await expect(app.locator("html")).toHaveClass(/light/);
    await expect(app.getByRole("tooltip")).toHaveCount(0);

    await app.getByTestId("sidebar-expand").click();
    await expect(app.getByTestId("brand")).toHaveText("BREVALO");
    await expect
      .poll(async () => (await sidebar.boundingBox())!.width)
      .toBe(208);
    await expect(app.getByTestId("nav-settings")).toHaveText("Settings");
    await expect(app.getByTestId("check-version")).toHaveText("Check Version");

    await app.getByTestId("sidebar-collapse").click();
    await expect
      .poll(async () => (await sidebar.boundingBox())!.width)
      .toBe(83);
  });

  test("a narrow window opens the sidebar as a drawer", async ({ app }) => {
    await ready(app);
    await app.setViewportSize({ width: 700, height: 600 });
    await app.getByTestId("sidebar-expand").click();
    const drawer = app.getByRole("dialog");
    await expect(drawer.getByTestId("brand")).toHaveText("BREVALO");
    await drawer.getByTestId("nav-settings").click();
    await expect(drawer).toBeHidden();
    await expectView(app, "settings");
    await expect
      .poll(async () => (await app.getByTestId("sidebar").boundingBox())!.width)
      .toBe(83);
  });

  test("the support button opens the support page", async ({ app }) => {
    await ready(app);
    const opened: unknown[] = [];
    await app.route("**/__bridge/shell", async (route) => {
      opened.push(route.request().postDataJSON());
      await route.fulfill({ json: { result: null } });
    });
    await app.getByTestId("support").click();
    await expect
      .poll(() => opened)
      .toEqual([{ op: "openURL", url: "https://brevalo.app/support" }]);
  });
});

test.describe("themes", () => {
  test.use({
    serveOptions: {
      stats: { byteCount: 18_874_368, imageCount: 42, timeCount: 12_500 },
    },
  });

  test("dark by default, switched from the sidebar and kept over a reload", async ({
    app,
  }) => {
    await ready(app);
    const look = () =>
      app.evaluate(() => ({
        classes: document.documentElement.className,
        scheme: document.documentElement.getAttribute(
          "data-mantine-color-scheme",
        ),
        background: getComputedStyle(document.querySelector(".brevalo-main")!)
          .backgroundColor,
        stored: localStorage.getItem("theme"),
      }));
    expect(await look()).toEqual({
      classes: "dark",
      scheme: "dark",
      background: "rgb(20, 21, 24)",
      stored: null,
    });
    await expect(app.getByTestId("theme-toggle")).toHaveAttribute(
      "aria-label",
      "Dark Theme",
    );

    await app.getByTestId("theme-toggle").click();
    const light = {
      classes: "light",
      scheme: "light",
      background: "rgb(255, 255, 255)",
      stored: "light",
    };
    expect(await look()).toEqual(light);
    await expect(app.getByTestId("theme-toggle")).toHaveAttribute(
      "aria-label",
      "Light Theme",
    );

    await reload(app);
    expect(await look()).toEqual(light);

    await app.getByTestId("nav-settings").click();
    await app.getByTestId("settings-tab-appearance").click();
    await app.getByTestId("theme-card-dark").click();
    expect((await look()).classes).toBe("dark");
    await expect(app.getByTestId("theme-card-dark")).toHaveAttribute(
      "aria-checked",
      "true",
    );
  });

  test("screenshots of both themes, compact and expanded", async ({ app }) => {
    await ready(app);
    await app.setViewportSize({ width: 1100, height: 700 });
    for (const theme of ["dark", "light"]) {
      await app.evaluate((t) => localStorage.setItem("theme", t), theme);
      await reload(app);
      await app.getByTestId("nav-analytics").click();
      await expect(app.getByTestId("stat-saved-value").first()).toBeVisible();
      await app.mouse.move(600, 600);
      await app.screenshot({
        path: path.join(screens, `${theme}-compact.png`),
      });
      await app.getByTestId("sidebar-expand").click();
      await app.getByTestId("nav-settings").click();
      await app.mouse.move(600, 600);
      await expect
        .poll(
          async () => (await app.getByTestId("sidebar").boundingBox())!.width,
        )
        .toBe(208);
      await app.screenshot({
        path: path.join(screens, `${theme}-expanded.png`),
      });
    }
  });
});

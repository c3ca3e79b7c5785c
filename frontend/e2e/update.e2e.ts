/**
 * The statistics view and the update check end to end: totals from a
 * stats.json written by the test, and a loopback update service that
 * brevalo-serve asks through BREVALO_UPDATE_URL.
 */
import http from "node:http";
import type { AddressInfo } from "node:net";
import { expect, test as base } from "./fixtures";
import { ready, reload } from "./pages";

type UpdateService = {
  url: string;
  answer: string;
  requests: http.IncomingHttpHeaders[];
};

const test = base.extend<{ updateService: UpdateService }>({
  updateService: async ({}, use) => {
    const service: UpdateService = { url: "", answer: "", requests: [] };
    const server = http.createServer((request, response) => {
      if (request.url !== "/brevalo/version") {
        response.writeHead(404).end("not here");
        return;
      }
      service.requests.push(request.headers);
      response
        .writeHead(200, { "Content-Type": "application/json" })
        .end(service.answer);
    });
    await new Promise<void>((resolve) =>
      server.listen(0, "127.0.0.1", resolve),
    );
    service.url = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
    await use(service);
    await new Promise((resolve) => server.close(resolve));
  },
  serveOptions: async ({ updateService }, use) =>
    use({ updateUrl: updateService.url }),
});

test.describe.configure({ timeout: 120_000 });

const changes = [1, 2, 3, 4, 5, 6, 7].map((n) => ({
  type: `Change ${n}`,
  description:
    n === 2
      ? { en: "Only in English" }
      : { en: `English ${n}`, fr: `Français ${n}` },
}));

test.describe("analytics", () => {
  test.use({
    serveOptions: {
      stats: { byteCount: 1_048_576, imageCount: 1234, timeCount: 5_400_000 },
    },
  });

  test("shows the totals of stats.json", async ({ app }) => {
    await ready(app);
    await app.getByTestId("nav-analytics").click();
    const view = app.locator('section[data-page="analytics"]');
    await expect(
      view.getByRole("heading", { name: "Statistics" }),
    ).toBeVisible();
    await expect(view.getByText("All Time")).toBeVisible();
    await expect(view.getByTestId("stat-saved-value")).toHaveText("1.00 MB");
    await expect(view.getByTestId("stat-count-value")).toHaveText("1234");
    await expect(view.getByTestId("stat-time-value")).toHaveText("1.5H");
    await expect(view.locator("figcaption")).toHaveText([
      /Saved/,
      /Optimization Count/,
      /Time-consuming/,
    ]);
    const pictures = await view
      .locator("img")
      .evaluateAll((imgs) =>
        imgs.map((i) => [
          (i as HTMLImageElement).getAttribute("src"),
          (i as HTMLImageElement).naturalWidth > 0,
        ]),
      );
    expect(pictures).toEqual([
      ["/images/zipfull.svg", true],
      ["/images/pic.svg", true],
      ["/images/timefull.svg", true],
    ]);
  });
});

test("without statistics the chips read zero", async ({ app }) => {
  await ready(app);
  await app.getByTestId("nav-analytics").click();
  const view = app.locator('section[data-page="analytics"]');
  await expect(view.getByTestId("stat-saved-value")).toHaveText("0.00 B");
  await expect(view.getByTestId("stat-time-value")).toHaveText("0MS");
});

test("a newer version opens the dialog in the stored language", async ({
  app,
  updateService,
}) => {
  await ready(app);
  updateService.answer = JSON.stringify({
    version: "99.0.0",
    link: "https://example.org/get",
    changes,
  });
  await app.evaluate(() => localStorage.setItem("brevalo-language", '"fr"'));
  await reload(app);
  await app.getByTestId("check-version").click();

  const dialog = app.getByRole("dialog");
  await expect(dialog).toBeVisible();
  await expect(dialog.locator(".mantine-Modal-title")).toHaveText(
    "\u{1F38A} Nouvelle version disponible",
  );
  const controls = dialog.locator("button[aria-expanded]");
  await expect(controls).toHaveText([
    "Change 1",
    "Change 2",
    "Change 3",
    "Change 4",
    "Change 5",
  ]);
  await expect(controls.first()).toHaveAttribute("aria-expanded", "true");
  await expect(dialog.getByText("Français 1")).toBeVisible();
  await controls.nth(1).click();
  await expect(dialog.getByText("Only in English")).toBeVisible();
  expect(updateService.requests).toHaveLength(1);

  const opened: unknown[] = [];
  await app.route("**/__bridge/shell", async (route) => {
    opened.push(route.request().postDataJSON());
    await route.fulfill({ json: { result: null } });
  });
  await dialog.getByRole("button", { name: "Télécharger" }).click();
  await expect
    .poll(() => opened)
    .toEqual([{ op: "openURL", url: "https://example.org/get" }]);

  // A click on the backdrop closes it.
  await app
    .locator(".mantine-Modal-overlay")
    .click({ position: { x: 10, y: 10 } });
  await expect(dialog).toBeHidden();
});

test("the running version shows the up-to-date notification", async ({
  app,
  updateService,
}) => {
  await ready(app);
  const running = await app.evaluate(async () => {
    const response = await fetch("/__bridge/call", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ name: "config.Config.GetVersion", args: [] }),
    });
    return (await response.json()).result as string;
  });
  updateService.answer = JSON.stringify({ version: running, changes });
  await app.getByTestId("check-version").click();
  await expect(
    app.getByText("Your app is already up to date. Please keep it that way!"),
  ).toBeVisible();
  await expect(app.getByRole("dialog")).toHaveCount(0);
});

test("an answer that is not JSON shows nothing", async ({
  app,
  updateService,
}) => {
  await ready(app);
  updateService.answer = "<html>maintenance</html>";
  // The check's last act is to log why it failed: after that line nothing
  // more can show.
  const failed = app.waitForEvent("console", (message) =>
    message.text().startsWith("version check failed:"),
  );
  await app.getByTestId("check-version").click();
  await failed;
  expect(updateService.requests).toHaveLength(1);
  await expect(app.getByRole("dialog")).toHaveCount(0);
  await expect(app.locator(".brevalo-notification")).toHaveCount(0);
});

// @vitest-environment jsdom
import { MantineProvider } from "@mantine/core";
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

vi.mock("../bridge", () => ({
  Config: { GetAppConfig: vi.fn(() => new Promise(() => {})) },
  Stat: { GetStats: vi.fn() },
  EventsOn: vi.fn(() => () => {}),
}));

import { RootStore } from "../stores/RootStore";
import { RootStoreProvider } from "../stores/context";
import { LookChoice } from "./LookChoice";

describe("looks the same", { timeout: 30_000 }, () => {
  afterEach(cleanup);

  function draw(engine: boolean, target: string) {
    render(
      <MantineProvider>
        <RootStoreProvider store={new RootStore()}>
          <LookChoice engine={engine} target={target} />
        </RootStoreProvider>
      </MantineProvider>,
    );
  }

  it("is not offered with the engine, and says so", () => {
    draw(true, "webp");
    expect(screen.queryByRole("combobox", { name: /lookSame/ })).toBeNull();
    expect(screen.getByTestId("look-engine-note").textContent).toBe(
      "lookEngineNote",
    );
  });

  it("offers its levels, off by default; the formats only for target best", () => {
    draw(false, "webp");
    const select = screen.getByRole("combobox", { name: /lookSame/ });
    expect((select as HTMLInputElement).value).toBe("lookOff");
    expect(screen.queryByText("candidates")).toBeNull();
    cleanup();
    draw(false, "best");
    expect(screen.getByText("candidates")).toBeTruthy();
    // WebP and AVIF until the settings say otherwise.
    const checked = screen
      .getAllByRole("checkbox")
      .filter((c) => (c as HTMLInputElement).checked)
      .map((c) => c.closest("div")!.textContent);
    expect(checked).toEqual(["WebP", "AVIF"]);
  });
});

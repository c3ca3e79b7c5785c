// @vitest-environment jsdom
import { MantineProvider } from "@mantine/core";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ErrorBoundary } from "./ErrorBoundary";

let failing = true;
function Fragile() {
  if (failing) throw new Error("broken view");
  return <p>drawn</p>;
}

afterEach(cleanup);

describe("ErrorBoundary", () => {
  it("replaces a failing view, logs the failure, and draws it again on Try again", () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    render(
      <MantineProvider env="test">
        <p>frame</p>
        <ErrorBoundary>
          <Fragile />
        </ErrorBoundary>
      </MantineProvider>,
    );
    expect(screen.getByText("Something went wrong!")).toBeTruthy();
    expect(screen.getByText("frame")).toBeTruthy();
    expect(
      log.mock.calls.some((args) =>
        args.some((a) => a instanceof Error && a.message === "broken view"),
      ),
    ).toBe(true);

    failing = false;
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(screen.getByText("drawn")).toBeTruthy();
    expect(screen.queryByText("Something went wrong!")).toBeNull();
  });
});

import { describe, expect, it } from "vitest";
import { parseButtonLayout } from "./windowControls";

describe("parseButtonLayout", () => {
  it.each([
    ["appmenu:close", [], ["close"]],
    ["menu:minimize,maximize,close", [], ["minimize", "maximize", "close"]],
    ["close,minimize,maximize:", ["close", "minimize", "maximize"], []],
    ["close:appmenu", ["close"], []],
    ["icon,close:minimize", ["close"], ["minimize"]],
    [" close , maximize : minimize ", ["close", "maximize"], ["minimize"]],
    ["close,spacer,close:close", ["close"], []],
    ["minimize,close", ["minimize", "close"], []],
    ["", [], []],
    [":", [], []],
    ["appmenu:close:extra", [], ["close"]],
  ])("%j", (layout, left, right) => {
    expect(parseButtonLayout(layout)).toEqual({ left, right });
  });
});

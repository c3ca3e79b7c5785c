/**
 * Where the window's buttons go, from the desktop's button layout in the
 * form of GTK's "gtk-decoration-layout": names separated by commas, the
 * left side before the colon and the right side after it ("appmenu:close",
 * "close,minimize,maximize:"). Names other than the three buttons the
 * pages draw (icon, menu, appmenu, spacer) are left out, and so are repeats.
 */
export type WindowButton = "close" | "minimize" | "maximize";

export type ButtonLayout = { left: WindowButton[]; right: WindowButton[] };

const BUTTONS: readonly WindowButton[] = ["close", "minimize", "maximize"];

/** GNOME's own default: close alone, on the right. */
export const DEFAULT_LAYOUT = "appmenu:close";

export function parseButtonLayout(layout: string): ButtonLayout {
  const seen = new Set<WindowButton>();
  const side = (text: string | undefined): WindowButton[] =>
    (text ?? "")
      .split(",")
      .map((name) => name.trim())
      .filter((name): name is WindowButton => {
        const button = name as WindowButton;
        if (!BUTTONS.includes(button) || seen.has(button)) return false;
        seen.add(button);
        return true;
      });
  // Without a colon every button is on the left; a second colon ends the
  // right side. GTK reads it the same way.
  const [left, right] = layout.split(":");
  return { left: side(left), right: side(right) };
}

import { Quit, WindowMinimise } from "../bridge";
import { maximiseAction } from "./windowActions";

/** The invisible 24 px strip along the top edge: moves the window, double click maximises. */
export function TitleDrag() {
  return (
    <div
      className="brevalo-title-drag"
      data-testid="title-drag"
      onDoubleClick={() => void maximiseAction()}
    />
  );
}

interface Light {
  kind: "close" | "minimise" | "maximise";
  label: string;
  action: () => void;
  glyph: { d: string; fill?: boolean };
}

/** The three window buttons, left to right. */
const LIGHTS: Light[] = [
  {
    kind: "close",
    label: "Close",
    action: () => Quit(),
    glyph: { d: "M3.8 3.8l4.4 4.4M8.2 3.8l-4.4 4.4" },
  },
  {
    kind: "minimise",
    label: "Minimise",
    action: () => WindowMinimise(),
    glyph: { d: "M3.2 6h5.6" },
  },
  {
    kind: "maximise",
    label: "Maximise",
    action: () => void maximiseAction(),
    glyph: { d: "M3.4 3.4h3.6L3.4 7z M8.6 8.6H5L8.6 5z", fill: true },
  },
];

/** The three window buttons at the top left: close, minimise, maximise. */
export function TitleBar() {
  return (
    <div className="brevalo-lights" data-testid="title-bar">
      {LIGHTS.map(({ kind, label, action, glyph }) => (
        <button
          key={kind}
          type="button"
          className={`brevalo-light brevalo-light-${kind}`}
          aria-label={label}
          onClick={action}
        >
          <svg viewBox="0 0 12 12" aria-hidden="true">
            <path className={glyph.fill ? "fill" : undefined} d={glyph.d} />
          </svg>
        </button>
      ))}
    </div>
  );
}

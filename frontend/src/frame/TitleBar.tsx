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

/** The three window buttons at the top left: close, minimise, maximise. */
export function TitleBar() {
  return (
    <div className="brevalo-lights" data-testid="title-bar">
      <button
        type="button"
        className="brevalo-light brevalo-light-close"
        aria-label="Close"
        onClick={() => Quit()}
      >
        <svg viewBox="0 0 12 12" aria-hidden="true">
          <path d="M3.8 3.8l4.4 4.4M8.2 3.8l-4.4 4.4" />
        </svg>
      </button>
      <button
        type="button"
        className="brevalo-light brevalo-light-minimise"
        aria-label="Minimise"
        onClick={() => WindowMinimise()}
      >
        <svg viewBox="0 0 12 12" aria-hidden="true">
          <path d="M3.2 6h5.6" />
        </svg>
      </button>
      <button
        type="button"
        className="brevalo-light brevalo-light-maximise"
        aria-label="Maximise"
        onClick={() => void maximiseAction()}
      >
        <svg viewBox="0 0 12 12" aria-hidden="true">
          <path className="fill" d="M3.4 3.4h3.6L3.4 7z M8.6 8.6H5L8.6 5z" />
        </svg>
      </button>
    </div>
  );
}

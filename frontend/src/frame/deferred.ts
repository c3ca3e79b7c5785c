import { lazy, useEffect, useState, type ComponentType } from "react";

/**
 * A view whose code loads on demand, in a chunk of its own: `load` imports
 * the module and `pick` takes the component from it. Calling `preload`
 * starts the import early, so that the first render finds it ready.
 */
export function lazyView<M, P extends object>(
  load: () => Promise<M>,
  pick: (module: M) => ComponentType<P>,
): { View: ComponentType<P>; preload: () => Promise<unknown> } {
  let loading: Promise<{ default: ComponentType<P> }> | null = null;
  const start = () =>
    (loading ??= load().then(
      (module) => ({ default: pick(module) }),
      (error: unknown) => {
        loading = null; // a later preload tries again
        throw error;
      },
    ));
  return { View: lazy(start), preload: start };
}

/** How long a hidden document may hold back work meant for after the first paint. */
const PAINT_WAIT_MS = 1000;

let painted = false;

/**
 * Runs `done` once the page has painted its next frame (at the latest after
 * PAINT_WAIT_MS: a hidden page draws no frames). Returns a cancel function.
 */
export function afterNextPaint(done: () => void): () => void {
  let finished = false;
  const finish = () => {
    if (finished) return;
    finished = true;
    done();
  };
  const fallback = setTimeout(finish, PAINT_WAIT_MS);
  let frame = 0;
  if (typeof requestAnimationFrame === "function") {
    // A task queued from an animation frame runs after that frame's paint.
    frame = requestAnimationFrame(() => setTimeout(finish, 0));
  }
  return () => {
    finished = true;
    clearTimeout(fallback);
    if (frame && typeof cancelAnimationFrame === "function") {
      cancelAnimationFrame(frame);
    }
  };
}

/**
 * False until the document's first frame with content has been painted,
 * then true (for every later caller too). Work that the first paint does not
 * need (the hidden views, dialogs) waits for it.
 */
export function useFirstPaintDone(): boolean {
  const [done, setDone] = useState(painted);
  useEffect(() => {
    if (done) return;
    return afterNextPaint(() => {
      painted = true;
      setDone(true);
    });
  }, [done]);
  return done;
}

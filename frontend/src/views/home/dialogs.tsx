import { Suspense, useEffect, type ComponentProps } from "react";
import { lazyView, useFirstPaintDone } from "../../frame/deferred";
import { useOpenedOnce } from "../../frame/useOpenedOnce";

/**
 * The main page's dialogs, whose code loads after the page's first paint
 * (and at the latest when first opened). Each is drawn from its first
 * opening on, and stays drawn so that it closes with its transition.
 */
const preferences = lazyView(
  () => import("../../preferences/PreferencesDialog"),
  (m) => m.PreferencesDialog,
);
const compare = lazyView(
  () => import("./CompareDialog"),
  (m) => m.CompareDialog,
);

/** Starts loading both dialogs once the page has painted. */
function usePreloadAfterPaint(): void {
  const painted = useFirstPaintDone();
  useEffect(() => {
    if (!painted) return;
    void preferences.preload().catch(() => {});
    void compare.preload().catch(() => {});
  }, [painted]);
}

export function PreferencesDialog(
  props: ComponentProps<typeof preferences.View>,
) {
  usePreloadAfterPaint();
  const drawn = useOpenedOnce(props.opened);
  return drawn ? (
    <Suspense fallback={null}>
      <preferences.View {...props} />
    </Suspense>
  ) : null;
}

export function CompareDialog(props: ComponentProps<typeof compare.View>) {
  const drawn = useOpenedOnce(props.row !== null);
  return drawn ? (
    <Suspense fallback={null}>
      <compare.View {...props} />
    </Suspense>
  ) : null;
}

import { Suspense, type ComponentType } from "react";
import { useSearchParams } from "react-router-dom";
import { HomeView } from "../views/home/HomeView";
import { lazyView, useFirstPaintDone } from "./deferred";
import { ErrorBoundary } from "./ErrorBoundary";
import { resolvePage, type PageKey } from "./navigation";
import { useNavigationShortcuts } from "./shortcuts";
import { ShownContext } from "./shown";

/** The views other than the main page load after its first paint. */
export const analyticsView = lazyView(
  () => import("../views/analytics/AnalyticsView"),
  (m) => m.AnalyticsView,
);
export const settingsView = lazyView(
  () => import("../views/settings/SettingsView"),
  (m) => m.SettingsView,
);

const SECTIONS: ReadonlyArray<{
  key: PageKey;
  View: ComponentType;
  deferred: boolean;
}> = [
  { key: "home", View: HomeView, deferred: false },
  { key: "analytics", View: analyticsView.View, deferred: true },
  { key: "settings", View: settingsView.View, deferred: true },
];

/**
 * The main document: all three views stay mounted and the `page` parameter
 * only shows one and hides the others, so their state survives switching
 * (each view learns whether it is shown through `useShown`).
 * A hidden view is first drawn after the shown one has been painted.
 */
export function MainDocument() {
  const [params] = useSearchParams();
  const page = resolvePage(params.get("page"));
  const painted = useFirstPaintDone();
  useNavigationShortcuts();
  return (
    <>
      {SECTIONS.map(({ key, View, deferred }) => (
        <section
          key={key}
          hidden={page !== key}
          data-page={key}
          className="brevalo-section"
        >
          {(!deferred || painted || page === key) && (
            <ShownContext.Provider value={page === key}>
              <ErrorBoundary>
                <Suspense fallback={null}>
                  <View />
                </Suspense>
              </ErrorBoundary>
            </ShownContext.Provider>
          )}
        </section>
      ))}
    </>
  );
}

/** A single view on its own route, inside the frame. */
export function StandaloneView({ View }: { View: ComponentType }) {
  return (
    <section className="brevalo-section">
      <ErrorBoundary>
        <Suspense fallback={null}>
          <View />
        </Suspense>
      </ErrorBoundary>
    </section>
  );
}

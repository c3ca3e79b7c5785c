import type { ComponentType } from "react";
import { useSearchParams } from "react-router-dom";
import { AnalyticsView } from "../views/analytics/AnalyticsView";
import { HomeView } from "../views/home/HomeView";
import { SettingsView } from "../views/settings/SettingsView";
import { ErrorBoundary } from "./ErrorBoundary";
import { resolvePage, type PageKey } from "./navigation";
import { useNavigationShortcuts } from "./shortcuts";

const SECTIONS: ReadonlyArray<{ key: PageKey; View: ComponentType }> = [
  { key: "home", View: HomeView },
  { key: "analytics", View: AnalyticsView },
  { key: "settings", View: SettingsView },
];

/**
 * The main document: all three views stay mounted and the `page` parameter
 * only shows one and hides the others, so their state survives switching.
 */
export function MainDocument() {
  const [params] = useSearchParams();
  const page = resolvePage(params.get("page"));
  useNavigationShortcuts();
  return (
    <>
      {SECTIONS.map(({ key, View }) => (
        <section
          key={key}
          hidden={page !== key}
          data-page={key}
          className="brevalo-section"
        >
          <ErrorBoundary>
            <View />
          </ErrorBoundary>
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
        <View />
      </ErrorBoundary>
    </section>
  );
}

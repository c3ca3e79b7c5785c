import { MantineProvider } from "@mantine/core";
import { Notifications } from "@mantine/notifications";
import { observer } from "mobx-react-lite";
import { Suspense, type ReactNode } from "react";
import { BrowserRouter, Route, Routes } from "react-router-dom";
import { FrameLayout } from "./frame/FrameLayout";
import { lazyView, useFirstPaintDone } from "./frame/deferred";
import {
  analyticsView,
  MainDocument,
  settingsView,
  StandaloneView,
} from "./frame/MainDocument";
import { RootStoreProvider } from "./stores/context";
import type { RootStore } from "./stores/RootStore";
import {
  followingColorSchemeManager,
  mantineTheme,
} from "./theme/mantineTheme";

const aboutPage = lazyView(
  () => import("./views/about/AboutPage"),
  (m) => m.AboutPage,
);
const notFound = lazyView(
  () => import("./views/notfound/NotFound"),
  (m) => m.NotFound,
);

export function AppRoutes() {
  return (
    <Routes>
      <Route element={<FrameLayout />}>
        <Route index element={<MainDocument />} />
        <Route
          path="settings"
          element={<StandaloneView View={settingsView.View} />}
        />
        <Route
          path="analytics"
          element={<StandaloneView View={analyticsView.View} />}
        />
        <Route
          path="about"
          element={
            <Suspense fallback={null}>
              <aboutPage.View />
            </Suspense>
          }
        />
      </Route>
      <Route
        path="*"
        element={
          <Suspense fallback={null}>
            <notFound.View />
          </Suspense>
        }
      />
    </Routes>
  );
}

/**
 * The notification stack. It shows nothing at start, so it is mounted after
 * the first paint; notifications shown before then wait in the store.
 */
function DeferredNotifications() {
  const painted = useFirstPaintDone();
  return painted ? (
    // Bottom right: the band below the table, clear of the toolbar.
    <Notifications position="bottom-right" zIndex={1000} limit={4} />
  ) : null;
}

/**
 * Everything around the routes: Mantine in the store's theme, the
 * notification stack and the root store. `children` is the router.
 */
export const AppProviders = observer(function AppProviders({
  store,
  children,
}: {
  store: RootStore;
  children: ReactNode;
}) {
  return (
    <MantineProvider
      theme={mantineTheme}
      forceColorScheme={store.themeStore.theme}
      colorSchemeManager={followingColorSchemeManager}
    >
      <DeferredNotifications />
      <RootStoreProvider store={store}>{children}</RootStoreProvider>
    </MantineProvider>
  );
});

export function App({ store }: { store: RootStore }) {
  return (
    <AppProviders store={store}>
      <BrowserRouter>
        <AppRoutes />
      </BrowserRouter>
    </AppProviders>
  );
}

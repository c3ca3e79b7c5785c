import { MantineProvider } from "@mantine/core";
import { Notifications } from "@mantine/notifications";
import { observer } from "mobx-react-lite";
import { BrowserRouter, Route, Routes } from "react-router-dom";
import { FrameLayout } from "./frame/FrameLayout";
import { MainDocument, StandaloneView } from "./frame/MainDocument";
import { RootStoreProvider } from "./stores/context";
import type { RootStore } from "./stores/RootStore";
import {
  followingColorSchemeManager,
  mantineTheme,
} from "./theme/mantineTheme";
import { themeStore } from "./theme/themeStore";
import { AboutPage } from "./views/about/AboutPage";
import { AnalyticsView } from "./views/analytics/AnalyticsView";
import { NotFound } from "./views/notfound/NotFound";
import { SettingsView } from "./views/settings/SettingsView";

export function AppRoutes() {
  return (
    <Routes>
      <Route element={<FrameLayout />}>
        <Route index element={<MainDocument />} />
        <Route
          path="settings"
          element={<StandaloneView View={SettingsView} />}
        />
        <Route
          path="analytics"
          element={<StandaloneView View={AnalyticsView} />}
        />
        <Route path="about" element={<AboutPage />} />
      </Route>
      <Route path="*" element={<NotFound />} />
    </Routes>
  );
}

export const App = observer(function App({ store }: { store: RootStore }) {
  return (
    <MantineProvider
      theme={mantineTheme}
      forceColorScheme={themeStore.theme}
      colorSchemeManager={followingColorSchemeManager}
    >
      {/* Bottom right: the band below the table, clear of the toolbar. */}
      <Notifications position="bottom-right" zIndex={1000} limit={4} />
      <RootStoreProvider store={store}>
        <BrowserRouter>
          <AppRoutes />
        </BrowserRouter>
      </RootStoreProvider>
    </MantineProvider>
  );
});

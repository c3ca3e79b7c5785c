import { createContext, useContext, type ReactNode } from "react";
import type { RootStore } from "./RootStore";

const RootStoreContext = createContext<RootStore | null>(null);

export function RootStoreProvider({
  store,
  children,
}: {
  store: RootStore;
  children: ReactNode;
}) {
  return (
    <RootStoreContext.Provider value={store}>
      {children}
    </RootStoreContext.Provider>
  );
}

export function useRootStore(): RootStore {
  const store = useContext(RootStoreContext);
  if (!store)
    throw new Error("useRootStore must be used within RootStoreProvider");
  return store;
}

export function useConfigStore() {
  return useRootStore().configStore;
}

export function useHomeStore() {
  return useRootStore().homeStore;
}

export function useUndoStore() {
  return useRootStore().undoStore;
}

export function useStatsStore() {
  return useRootStore().statsStore;
}

export function useThemeStore() {
  return useRootStore().themeStore;
}

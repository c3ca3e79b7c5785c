import { createContext, useContext } from "react";

/**
 * Whether the view drawn here is the one on screen. The main document keeps
 * every view mounted and hides all but one; a view on a route of its own is
 * always shown.
 */
export const ShownContext = createContext(true);

export function useShown(): boolean {
  return useContext(ShownContext);
}

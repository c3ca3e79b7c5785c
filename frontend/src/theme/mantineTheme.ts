import { createTheme, type MantineColorSchemeManager } from "@mantine/core";

export const SYSTEM_SANS =
  'system-ui, -apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, "Helvetica Neue", Arial, "Noto Sans", sans-serif';

export const mantineTheme = createTheme({
  primaryColor: "teal",
  // Greys of the dark theme, matched to the frame's own colours.
  colors: {
    dark: [
      "#c9cacf",
      "#b0b2b8",
      "#8b8d94",
      "#6b6d74",
      "#3c3e45",
      "#2e3036",
      "#26272c",
      "#1b1c20",
      "#141518",
      "#0e0f11",
    ],
  },
  primaryShade: { light: 6, dark: 7 },
  fontFamily: `Inter, ${SYSTEM_SANS}`,
  fontFamilyMonospace:
    '"Fira Code", ui-monospace, SFMono-Regular, Menlo, monospace',
  headings: { fontFamily: `Inter, ${SYSTEM_SANS}`, fontWeight: "600" },
  defaultRadius: "md",
  cursorType: "pointer",
});

/**
 * The theme lives in our own store and key; Mantine only follows it, so its
 * colour scheme manager keeps nothing anywhere.
 */
export const followingColorSchemeManager: MantineColorSchemeManager = {
  get: (defaultValue) => defaultValue,
  set: () => {},
  subscribe: () => {},
  unsubscribe: () => {},
  clear: () => {},
};

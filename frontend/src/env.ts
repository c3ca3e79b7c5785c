/// <reference types="vite/client" />

/**
 * Build settings of the pages. Each comes from a Vite environment variable at
 * build time (see the README) and has a default for builds that set nothing.
 */

/** Address of the product's support page, opened by the sidebar's support button. */
export const SUPPORT_URL: string =
  import.meta.env.VITE_BREVALO_SUPPORT_URL || "https://brevalo.app/support";

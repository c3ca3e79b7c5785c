/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VITE_BREVALO_SUPPORT_URL?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}

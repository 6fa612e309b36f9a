/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** Origin of the remote service, fixed at build time. */
  readonly VITE_SERVICE_ORIGIN?: string
}

interface ImportMeta {
  readonly env: ImportMetaEnv
}

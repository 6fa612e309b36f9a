// Page side of the command bridge to the desktop host. Outside the host (an ordinary
// browser) nothing here exists: isDesktop() is false and invoke rejects.

declare global {
  interface Window {
    __TARNWELL_DESKTOP__?: boolean
    __TARNWELL_WINDOW_LABEL__?: string
  }
}

export function isDesktop(): boolean {
  return typeof window !== 'undefined' && window.__TARNWELL_DESKTOP__ === true
}

export function currentWindowLabel(): string | null {
  return isDesktop() ? (window.__TARNWELL_WINDOW_LABEL__ ?? null) : null
}

export async function invoke<T = unknown>(command: string, _args: Record<string, unknown> = {}): Promise<T> {
  throw new Error(`桌面桥接不可用: ${command}`)
}

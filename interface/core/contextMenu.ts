import { isDesktop } from '@/core/bridge'

/** In the desktop host the web view's own context menu (reload, inspect) is never shown. */
export function suppressDesktopContextMenu(target: Window = window): void {
  if (!isDesktop()) return
  target.addEventListener('contextmenu', (event) => event.preventDefault(), { capture: true })
}

import { afterEach, describe, expect, it } from 'vitest'
import { suppressDesktopContextMenu } from '@/core/contextMenu'

afterEach(() => {
  delete window.__TARNWELL_DESKTOP__
})

describe('suppressDesktopContextMenu', () => {
  it.each([
    ['in the desktop host', true, true],
    ['in an ordinary browser', false, false],
  ])('%s', (_name, desktop, cancelled) => {
    window.__TARNWELL_DESKTOP__ = desktop
    const target = new EventTarget() as unknown as Window
    suppressDesktopContextMenu(target)
    const event = new Event('contextmenu', { cancelable: true })
    target.dispatchEvent(event)
    expect(event.defaultPrevented).toBe(cancelled)
  })
})

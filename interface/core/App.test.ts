import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { mountWithKit } from '@/core/testing'
import App from '@/core/App.vue'
import { useThemeStore } from '@/core/stores/theme'

const root = document.documentElement

// Another window wrote the theme: the browser raises a storage event here.
function themeChangedElsewhere(value: string | null): void {
  if (value === null) localStorage.clear()
  else localStorage.setItem('theme', value)
  window.dispatchEvent(new StorageEvent('storage', { key: value === null ? null : 'theme', newValue: value }))
}

beforeEach(() => {
  localStorage.clear()
  root.className = ''
})

afterEach(() => {
  document.body.innerHTML = ''
  delete window.__TARNWELL_DESKTOP__
  delete window.__TARNWELL_WINDOW_LABEL__
})

describe('App theme', () => {
  it('applies the stored theme when mounted', async () => {
    localStorage.setItem('theme', 'dark')
    await mountWithKit(App)
    expect(root.classList.contains('dark')).toBe(true)
  })

  it('follows a theme change made in another window, and a full clear', async () => {
    await mountWithKit(App)
    const theme = useThemeStore()

    themeChangedElsewhere('dark')
    expect(theme.isDark).toBe(true)
    expect(root.classList.contains('dark')).toBe(true)

    themeChangedElsewhere(null)
    expect(theme.isDark).toBe(false)
    expect(root.classList.contains('dark')).toBe(false)
    expect(localStorage.getItem('theme')).toBe('light')
  })

  it('stops following other windows once removed', async () => {
    const { wrapper } = await mountWithKit(App)
    wrapper.unmount()
    themeChangedElsewhere('dark')
    expect(root.classList.contains('dark')).toBe(false)
  })
})

describe('App window mode', () => {
  it.each([
    ['the reminder popup', true, 'task-reminder-popup', true],
    ['the main window', true, 'main', false],
    ['an ordinary browser', false, 'task-reminder-popup', false],
  ])('in %s', async (_name, desktop, label, popup) => {
    window.__TARNWELL_DESKTOP__ = desktop
    window.__TARNWELL_WINDOW_LABEL__ = label
    const appElement = document.createElement('div')
    appElement.id = 'app'
    document.body.appendChild(appElement)
    await mountWithKit(App, { paths: ['/'] })
    await flushPromises()
    for (const element of [root, document.body, appElement]) {
      expect(element.classList.contains('task-reminder-popup-mode')).toBe(popup)
    }
  })
})

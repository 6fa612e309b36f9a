import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { mountWithKit } from '@/core/testing'
import App from '@/core/App.vue'
import { useThemeStore } from '@/core/stores/theme'
import { useAuthStore } from '@/core/stores/auth'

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

describe('App session across windows', () => {
  const user = { id: 'u1', account: 'alice', email: 'a@x.cn', nickname: 'Alice' }

  function signedIn(): void {
    localStorage.setItem('accessToken', 'a')
    localStorage.setItem('refreshToken', 'r')
    localStorage.setItem('user', JSON.stringify(user))
    sessionStorage.setItem('passwordVaultAccessToken:u1', 'v')
  }

  // Another window signed out (or cleared everything): the browser raises storage events here.
  function signedOutElsewhere(key: string | null): void {
    localStorage.clear()
    window.dispatchEvent(new StorageEvent('storage', { key, storageArea: localStorage }))
  }

  it.each([['accessToken'], [null]])('leaves the frame at once after a sign-out elsewhere (key %s)', async (key) => {
    signedIn()
    const { router } = await mountWithKit(App, { path: '/todos', paths: ['/todos', '/login'] })
    signedOutElsewhere(key)
    await flushPromises()
    expect(useAuthStore().isAuthenticated()).toBe(false)
    expect(useAuthStore().user).toBeNull()
    expect(sessionStorage.getItem('passwordVaultAccessToken:u1')).toBeNull()
    expect(router.currentRoute.value.path).toBe('/login')
  })

  it('takes a token refreshed elsewhere and stays where it is', async () => {
    signedIn()
    const { router } = await mountWithKit(App, { path: '/todos', paths: ['/todos', '/login'] })
    localStorage.setItem('accessToken', 'b')
    window.dispatchEvent(new StorageEvent('storage', { key: 'accessToken', storageArea: localStorage }))
    await flushPromises()
    expect(useAuthStore().accessToken).toBe('b')
    expect(router.currentRoute.value.path).toBe('/todos')
  })

  it('keeps the sign-in and registration pages as they are', async () => {
    const { router } = await mountWithKit(App, { path: '/register', paths: ['/register', '/login'] })
    // The test routes carry no meta; the real sign-in pages say they need no session.
    router.currentRoute.value.meta.requiresAuth = false
    signedOutElsewhere('accessToken')
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/register')
  })
})

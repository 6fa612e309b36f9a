import { defineStore } from 'pinia'
import { ref, watch } from 'vue'

const THEME_KEY = 'theme'

export const useThemeStore = defineStore('theme', () => {
  const isDark = ref(localStorage.getItem(THEME_KEY) === 'dark')

  function applyTheme(): void {
    document.documentElement.classList.toggle('dark', isDark.value)
    // Writing an unchanged value raises no storage event, so two windows settle.
    localStorage.setItem(THEME_KEY, isDark.value ? 'dark' : 'light')
  }

  function setTheme(dark: boolean): void {
    isDark.value = dark
    applyTheme()
  }

  function toggleTheme(): void {
    setTheme(!isDark.value)
  }

  function initTheme(): void {
    applyTheme()
  }

  /** Follows a theme change made in another window (a full clear included). */
  function followStorageEvent(event: StorageEvent): void {
    if (event.key !== null && event.key !== THEME_KEY) return
    setTheme(localStorage.getItem(THEME_KEY) === 'dark')
  }

  watch(isDark, applyTheme)

  return { isDark, setTheme, toggleTheme, initTheme, followStorageEvent }
})

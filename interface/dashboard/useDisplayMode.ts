// The dashboard's display mode, read once per opening and stored on every change.
import { ref, watch } from 'vue'
import { readStoredChoice, writeStoredChoice } from '@/core/storedChoice'

export type DisplayMode = 'lobby' | 'report'

export const DISPLAY_MODE_KEY = 'desktop.dashboard.display-mode'
const DISPLAY_MODES: readonly DisplayMode[] = ['lobby', 'report']

export function isDisplayMode(value: string): value is DisplayMode {
  return (DISPLAY_MODES as readonly string[]).includes(value)
}

export function useDisplayMode() {
  const displayMode = ref<DisplayMode>(readStoredChoice(DISPLAY_MODE_KEY, DISPLAY_MODES, 'lobby'))
  watch(displayMode, (mode) => writeStoredChoice(DISPLAY_MODE_KEY, mode))

  function setDisplayMode(value: string): void {
    if (isDisplayMode(value)) displayMode.value = value
  }

  return { displayMode, setDisplayMode }
}

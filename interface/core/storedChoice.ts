// A view preference kept in local storage as one of a few fixed texts. Anything else stored
// under the key is ignored; storage that refuses access (disabled, full) only costs the memory.

export function readStoredChoice<T extends string>(key: string, choices: readonly T[], fallback: T): T {
  try {
    const stored = localStorage.getItem(key)
    return choices.includes(stored as T) ? (stored as T) : fallback
  } catch (error) {
    console.warn('读取界面偏好失败:', error)
    return fallback
  }
}

export function writeStoredChoice(key: string, value: string): void {
  try {
    localStorage.setItem(key, value)
  } catch (error) {
    console.warn('保存界面偏好失败:', error)
  }
}

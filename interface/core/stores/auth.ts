import { defineStore } from 'pinia'
import { ref } from 'vue'
import {
  ACCESS_TOKEN_KEY,
  REFRESH_TOKEN_KEY,
  SESSION_KEYS,
  USER_KEY,
  readStoredUser,
  removeVaultToken,
  type User,
} from '@/core/session'

export const useAuthStore = defineStore('auth', () => {
  const accessToken = ref<string | null>(localStorage.getItem(ACCESS_TOKEN_KEY))
  const refreshToken = ref<string | null>(localStorage.getItem(REFRESH_TOKEN_KEY))
  const user = ref<User | null>(readStoredUser())

  function setToken(access: string, refresh: string): void {
    accessToken.value = access
    refreshToken.value = refresh
    localStorage.setItem(ACCESS_TOKEN_KEY, access)
    localStorage.setItem(REFRESH_TOKEN_KEY, refresh)
  }

  function setUser(next: User): void {
    user.value = next
    localStorage.setItem(USER_KEY, JSON.stringify(next))
  }

  function clearAuth(): void {
    removeVaultToken(user.value?.id)
    accessToken.value = null
    refreshToken.value = null
    user.value = null
    for (const key of SESSION_KEYS) localStorage.removeItem(key)
  }

  /** Follows a sign-in, a token refresh or a sign-out made in another window. */
  function followStorageEvent(event: StorageEvent): void {
    if (event.storageArea && event.storageArea !== localStorage) return
    if (event.key !== null && !(SESSION_KEYS as readonly string[]).includes(event.key)) return
    const access = localStorage.getItem(ACCESS_TOKEN_KEY)
    if (!access) removeVaultToken(user.value?.id)
    accessToken.value = access
    refreshToken.value = localStorage.getItem(REFRESH_TOKEN_KEY)
    user.value = readStoredUser()
  }

  function isAuthenticated(): boolean {
    return !!accessToken.value
  }

  return { accessToken, refreshToken, user, setToken, setUser, clearAuth, followStorageEvent, isAuthenticated }
})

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

  function isAuthenticated(): boolean {
    return !!accessToken.value
  }

  return { accessToken, refreshToken, user, setToken, setUser, clearAuth, isAuthenticated }
})

// The persisted session: local-storage keys, the signed-in user record and the
// per-user vault token kept in session storage.

export interface User {
  id: string
  account: string
  email: string
  nickname: string
  avatar?: string
}

export const ACCESS_TOKEN_KEY = 'accessToken'
export const REFRESH_TOKEN_KEY = 'refreshToken'
export const USER_KEY = 'user'
export const SESSION_KEYS = [ACCESS_TOKEN_KEY, REFRESH_TOKEN_KEY, USER_KEY] as const

const VAULT_TOKEN_PREFIX = 'passwordVaultAccessToken:'

function vaultTokenKey(userId: string): string {
  return VAULT_TOKEN_PREFIX + userId
}

export function readVaultToken(userId: string | null | undefined): string | null {
  return userId ? sessionStorage.getItem(vaultTokenKey(userId)) : null
}

/** The vault token of the user stored under "user", read straight from storage. */
export function readStoredUserVaultToken(): string | null {
  try {
    const user: unknown = JSON.parse(localStorage.getItem(USER_KEY) ?? 'null')
    const id = (user as { id?: unknown } | null)?.id
    return typeof id === 'string' && id !== '' ? readVaultToken(id) : null
  } catch {
    return null
  }
}

export function writeVaultToken(userId: string, token: string): void {
  sessionStorage.setItem(vaultTokenKey(userId), token)
}

export function removeVaultToken(userId: string | null | undefined): void {
  if (userId) sessionStorage.removeItem(vaultTokenKey(userId))
}

/** Parses the stored user; unreadable JSON counts as no user (the tokens stay). */
export function readStoredUser(): User | null {
  const text = localStorage.getItem(USER_KEY)
  if (!text) return null
  try {
    return JSON.parse(text) as User
  } catch (error) {
    console.error('解析用户信息失败:', error)
    return null
  }
}

import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { useAuthStore } from '@/core/stores/auth'
import { readStoredUserVaultToken, readVaultToken, writeVaultToken } from '@/core/session'

const alice = { id: 'u1', account: 'alice', email: 'a@x.cn', nickname: 'Alice' }

beforeEach(() => {
  localStorage.clear()
  sessionStorage.clear()
  setActivePinia(createPinia())
})

describe('auth store', () => {
  it('restores the session from storage, so a restarted window stays signed in', () => {
    localStorage.setItem('accessToken', 'a')
    localStorage.setItem('refreshToken', 'r')
    localStorage.setItem('user', JSON.stringify(alice))
    const store = useAuthStore()
    expect(store.isAuthenticated()).toBe(true)
    expect(store.user).toEqual(alice)
  })

  it('treats unreadable user JSON as no user but keeps the tokens', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    localStorage.setItem('accessToken', 'a')
    localStorage.setItem('user', '{broken')
    const store = useAuthStore()
    expect(store.user).toBeNull()
    expect(store.isAuthenticated()).toBe(true)
    expect(console.error).toHaveBeenCalledWith('解析用户信息失败:', expect.anything())
  })

  it('clearAuth removes exactly the three session keys and the user\'s vault token', () => {
    const store = useAuthStore()
    store.setToken('a', 'r')
    store.setUser(alice)
    localStorage.setItem('theme', 'dark')
    writeVaultToken('u1', 'vault-1')
    writeVaultToken('u2', 'vault-2')

    store.clearAuth()

    expect(Object.keys(localStorage)).toEqual(['theme'])
    expect(readVaultToken('u1')).toBeNull()
    expect(readVaultToken('u2')).toBe('vault-2')
    expect(store.isAuthenticated()).toBe(false)
    expect(store.user).toBeNull()
  })
})

describe('vault token of the stored user', () => {
  it.each([
    ['a stored user', JSON.stringify(alice), 'vault-1'],
    ['no user', null, null],
    ['an empty id', JSON.stringify({ ...alice, id: '' }), null],
    ['a numeric id', JSON.stringify({ ...alice, id: 1 }), null],
    ['unreadable JSON', '{', null],
  ])('with %s', (_name, stored, token) => {
    writeVaultToken('u1', 'vault-1')
    if (stored !== null) localStorage.setItem('user', stored)
    expect(readStoredUserVaultToken()).toBe(token)
  })
})

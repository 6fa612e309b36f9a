import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { nextTick } from 'vue'
import { useAuthStore } from '@/core/stores/auth'
import { readVaultToken, writeVaultToken } from '@/core/session'
import { useVaultStore } from './vaultStore'
import { vaultService } from './vaultService'

const user = (id: string) => ({ id, account: id, email: '', nickname: id })

function signIn(id: string): void {
  localStorage.setItem('accessToken', 'a')
  localStorage.setItem('user', JSON.stringify(user(id)))
}

let getStatus: MockInstance<typeof vaultService.getVaultStatus>

beforeEach(() => {
  localStorage.clear()
  sessionStorage.clear()
  setActivePinia(createPinia())
  getStatus = vi
    .spyOn(vaultService, 'getVaultStatus')
    .mockResolvedValue({ hasSecondaryPassword: true, secondaryPasswordUpdatedAt: '2024-05-01T00:00:00Z' })
})

afterEach(() => vi.restoreAllMocks())

describe('vault store', () => {
  it('starts unlocked with the token stored for this user, and unknown without one', () => {
    signIn('u1')
    writeVaultToken('u1', 'vault-1')
    expect(useVaultStore().isUnlocked).toBe(true)

    setActivePinia(createPinia())
    sessionStorage.clear()
    const store = useVaultStore()
    expect(store.isUnlocked).toBe(false)
    expect(store.hasSecondaryPassword).toBeNull()
  })

  it('keeps the status per user and asks again when forced or for another user', async () => {
    signIn('u1')
    const store = useVaultStore()
    await store.ensureStatus()
    await store.ensureStatus()
    expect(getStatus).toHaveBeenCalledTimes(1)
    await store.ensureStatus(true)
    expect(getStatus).toHaveBeenCalledTimes(2)

    useAuthStore().setUser(user('u2'))
    await nextTick()
    expect(store.hasSecondaryPassword).toBeNull()
    await store.ensureStatus()
    expect(getStatus).toHaveBeenCalledTimes(3)
    expect(store.statusOwner).toBe('u2')
  })

  it('without a user answers "not set up" without a request', async () => {
    const store = useVaultStore()
    expect(await store.ensureStatus(true)).toEqual({ hasSecondaryPassword: false, secondaryPasswordUpdatedAt: null })
    expect(getStatus).not.toHaveBeenCalled()
  })

  it('requestAccess remembers the address, opens the dialog and answers false while locked', async () => {
    signIn('u1')
    const store = useVaultStore()
    expect(await store.requestAccess('/passwords?keyword=git')).toBe(false)
    expect(store.accessDialogVisible).toBe(true)
    expect(store.consumePendingPath()).toBe('/passwords?keyword=git')
    expect(store.consumePendingPath()).toBe('/passwords')

    store.setVaultAccess('vault-1')
    expect(store.accessDialogVisible).toBe(false)
    getStatus.mockClear()
    expect(await store.requestAccess()).toBe(true)
    expect(getStatus).not.toHaveBeenCalled()
  })

  it('does not open the dialog when the status cannot be loaded', async () => {
    signIn('u1')
    getStatus.mockRejectedValueOnce(new Error('网络连接失败'))
    const store = useVaultStore()
    await expect(store.requestAccess()).rejects.toThrow('网络连接失败')
    expect(store.accessDialogVisible).toBe(false)
    expect(store.statusLoading).toBe(false)
  })

  it('stores the token under the user’s key and removes it on lock', () => {
    signIn('u1')
    const store = useVaultStore()
    store.setVaultAccess('vault-1')
    expect(readVaultToken('u1')).toBe('vault-1')
    expect(store.hasSecondaryPassword).toBe(true)
    store.clearVaultAccess()
    expect(readVaultToken('u1')).toBeNull()
    expect(store.isUnlocked).toBe(false)
  })

  it('another user signing in removes the previous user’s token; signing out resets', async () => {
    signIn('u1')
    const store = useVaultStore()
    store.setVaultAccess('vault-1')
    writeVaultToken('u2', 'vault-2')
    const auth = useAuthStore()

    auth.setUser(user('u2'))
    await nextTick()
    expect(readVaultToken('u1')).toBeNull()
    expect(store.accessToken).toBe('vault-2')

    auth.clearAuth()
    await nextTick()
    expect(store.accessToken).toBeNull()
    expect(store.hasSecondaryPassword).toBeNull()
    expect(readVaultToken('u2')).toBeNull()
  })

  it('drops a status answer that arrives after the user changed', async () => {
    signIn('u1')
    let answer: (status: { hasSecondaryPassword: boolean; secondaryPasswordUpdatedAt: null }) => void = () => {}
    getStatus.mockReturnValueOnce(new Promise((resolve) => (answer = resolve)))
    const store = useVaultStore()
    const pending = store.ensureStatus()
    useAuthStore().setUser(user('u2'))
    await nextTick()
    answer({ hasSecondaryPassword: false, secondaryPasswordUpdatedAt: null })
    await pending
    expect(store.hasSecondaryPassword).toBeNull()
    expect(store.statusOwner).toBe('')
  })
})

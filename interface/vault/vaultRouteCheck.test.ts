import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { defineComponent } from 'vue'
import { createMemoryHistory, createRouter, type Router } from 'vue-router'
import { checkVaultAccess } from './vaultRouteCheck'
import { vaultService } from './vaultService'
import { useVaultStore } from './vaultStore'

const Blank = defineComponent({ render: () => null })

function makeRouter(): Router {
  return createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/', component: Blank },
      { path: '/todos', component: Blank },
      { path: '/passwords', component: Blank, beforeEnter: checkVaultAccess },
    ],
  })
}

beforeEach(() => {
  localStorage.clear()
  sessionStorage.clear()
  localStorage.setItem('accessToken', 'a')
  localStorage.setItem('user', JSON.stringify({ id: 'u1', account: 'u1', email: '', nickname: 'u1' }))
  setActivePinia(createPinia())
  vi.spyOn(vaultService, 'getVaultStatus').mockResolvedValue({ hasSecondaryPassword: true, secondaryPasswordUpdatedAt: null })
})

afterEach(() => vi.restoreAllMocks())

describe('route check before the password center', () => {
  it('while locked stays put, keeps the address and opens the dialog', async () => {
    const router = makeRouter()
    await router.push('/todos')
    await router.push('/passwords?keyword=git')
    expect(router.currentRoute.value.path).toBe('/todos')
    const vault = useVaultStore()
    expect(vault.accessDialogVisible).toBe(true)
    expect(vault.pendingPath).toBe('/passwords?keyword=git')
  })

  it('while unlocked goes straight there without a status request', async () => {
    useVaultStore().setVaultAccess('vault-1')
    const router = makeRouter()
    await router.push('/todos')
    await router.push('/passwords')
    expect(router.currentRoute.value.path).toBe('/passwords')
    expect(vaultService.getVaultStatus).not.toHaveBeenCalled()
  })

  it('lets a direct load through to the locked panel', async () => {
    const router = makeRouter()
    await router.push('/passwords')
    expect(router.currentRoute.value.path).toBe('/passwords')
    expect(useVaultStore().accessDialogVisible).toBe(false)
  })

  it('stays put without a dialog when the status cannot be loaded', async () => {
    vi.mocked(vaultService.getVaultStatus).mockRejectedValueOnce(new Error('网络连接失败'))
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const router = makeRouter()
    await router.push('/todos')
    await router.push('/passwords')
    expect(router.currentRoute.value.path).toBe('/todos')
    expect(useVaultStore().accessDialogVisible).toBe(false)
  })
})

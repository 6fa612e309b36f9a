import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { ElMessage } from 'element-plus'
import { readVaultToken } from '@/core/session'
import { mountWithKit, resetViewBetweenTests } from '@/core/testing'
import PasswordVaultAccessDialog from './PasswordVaultAccessDialog.vue'
import { vaultService } from './vaultService'
import { useVaultStore } from './vaultStore'

resetViewBetweenTests()

beforeEach(() => {
  sessionStorage.clear()
  localStorage.setItem('accessToken', 'a')
  localStorage.setItem('user', JSON.stringify({ id: 'u1', account: 'u1', email: '', nickname: 'u1' }))
  vi.spyOn(ElMessage, 'warning').mockImplementation((() => {}) as never)
})

async function openDialog(hasSecondaryPassword: boolean, path = '/todos', pending = '/passwords?keyword=git') {
  vi.spyOn(vaultService, 'getVaultStatus').mockResolvedValue({ hasSecondaryPassword, secondaryPasswordUpdatedAt: null })
  const view = await mountWithKit(PasswordVaultAccessDialog, { path, paths: ['/', '/todos', '/passwords'] })
  const vault = useVaultStore()
  await vault.requestAccess(pending)
  await flushPromises()
  const inputs = () => [...document.body.querySelectorAll<HTMLInputElement>('.el-dialog input')]
  const type = async (values: string[]) => {
    values.forEach((value, at) => {
      inputs()[at]!.value = value
      inputs()[at]!.dispatchEvent(new Event('input'))
    })
    await flushPromises()
  }
  const press = async (text: string) => {
    const button = [...document.body.querySelectorAll<HTMLButtonElement>('.el-dialog button')].find(
      (element) => element.textContent?.trim() === text,
    )!
    button.click()
    await flushPromises()
  }
  return { ...view, vault, inputs, type, press }
}

describe('PasswordVaultAccessDialog', () => {
  it('sets up with trimmed values, stores the token and opens the kept address', async () => {
    const setup = vi.spyOn(vaultService, 'setupSecondaryPassword').mockResolvedValue({ token: 'vault-1' })
    const { type, press, inputs, router, vault } = await openDialog(false)
    expect(document.body.querySelector('.el-dialog__title')?.textContent).toBe('设置密码库')
    expect(inputs()).toHaveLength(2)

    await type([' 12345 ', ' 12345 '])
    await press('设置并进入')
    expect(ElMessage.warning).toHaveBeenCalledWith('二级密码至少需要 6 位')
    expect(setup).not.toHaveBeenCalled()

    await type([' 123456 ', '123456  '])
    await press('设置并进入')
    expect(setup).toHaveBeenCalledWith('123456')
    expect(readVaultToken('u1')).toBe('vault-1')
    expect(vault.accessDialogVisible).toBe(false)
    expect(router.currentRoute.value.fullPath).toBe('/passwords?keyword=git')
    expect(ElMessage.success).toHaveBeenCalledWith('二级密码已设置')
  })

  it('keeps the dialog and its fields when verification is refused', async () => {
    vi.spyOn(vaultService, 'verifySecondaryPassword').mockRejectedValue(new Error('二级密码错误'))
    const { type, press, inputs, vault } = await openDialog(true)
    expect(inputs()).toHaveLength(1)
    await type(['wrong-one'])
    await press('验证并进入')
    expect(ElMessage.error).toHaveBeenCalledWith('二级密码错误')
    expect(vault.accessDialogVisible).toBe(true)
    expect(inputs()[0]!.value).toBe('wrong-one')
  })

  it.each([
    ['/passwords', '/'],
    ['/todos', '/todos'],
  ])('cancelling on %s lands on %s', async (path, landing) => {
    const { press, router, vault } = await openDialog(true, path)
    await press('取消')
    expect(vault.accessDialogVisible).toBe(false)
    expect(vault.pendingPath).toBe('')
    expect(router.currentRoute.value.path).toBe(landing)
  })
})

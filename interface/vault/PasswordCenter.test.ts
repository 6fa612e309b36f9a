import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { ElMessage } from 'element-plus'
import { writeVaultToken } from '@/core/session'
import { buttonByText, mountWithKit, resetViewBetweenTests } from '@/core/testing'
import type { VaultEntry } from './models'
import PasswordCenter from './PasswordCenter.vue'
import { vaultService } from './vaultService'
import { useVaultStore } from './vaultStore'

resetViewBetweenTests()

function entry(id: string, updatedAt: string, values: Partial<VaultEntry> = {}): VaultEntry {
  return { id, siteName: `站点${id}`, websiteUrl: '', accountName: `user${id}`, password: 'pw', note: '', updatedAt, ...values }
}

const older = entry('1', '2024-01-01T00:00:00Z')
const newer = entry('2', '2024-02-01T00:00:00Z', { siteName: 'GitHub', accountName: 'me@x' })

beforeEach(() => {
  sessionStorage.clear()
  localStorage.setItem('accessToken', 'a')
  localStorage.setItem('user', JSON.stringify({ id: 'u1', account: 'u1', email: '', nickname: 'u1' }))
  writeVaultToken('u1', 'vault-1')
  vi.spyOn(ElMessage, 'warning').mockImplementation((() => {}) as never)
  vi.spyOn(vaultService, 'getVaultStatus').mockResolvedValue({ hasSecondaryPassword: true, secondaryPasswordUpdatedAt: null })
})

afterEach(() => vi.useRealTimers())

async function mountCenter(path = '/passwords') {
  const view = await mountWithKit(PasswordCenter, {
    path,
    name: 'PasswordCenter',
    paths: ['/'],
  })
  await flushPromises()
  const field = (placeholder: string) => view.wrapper.find(`[placeholder="${placeholder}"]`)
  return { ...view, field }
}

describe('PasswordCenter', () => {
  it('lists newest first, selects the first entry and filters by the address keyword', async () => {
    vi.spyOn(vaultService, 'listVaultEntries').mockResolvedValue([older, newer])
    const { wrapper, router } = await mountCenter('/passwords?keyword=hub%20me')
    const cards = wrapper.findAll('.entry-card')
    expect(cards.map((card) => card.find('strong').text())).toEqual(['GitHub'])
    expect(wrapper.find('#editor-heading').text()).toBe('GitHub')
    expect(router.currentRoute.value.query.keyword).toBe('hub me')
  })

  it('enables saving for a changed password but not for blanks around the name', async () => {
    vi.spyOn(vaultService, 'listVaultEntries').mockResolvedValue([newer])
    const update = vi.spyOn(vaultService, 'updateVaultEntry').mockResolvedValue({ ...newer, password: 'pw ', updatedAt: '2024-03-01T00:00:00Z' })
    const { wrapper, field } = await mountCenter()
    await field('例如 GitHub、飞书、企业微信').setValue('GitHub  ')
    expect(buttonByText(wrapper, '保存修改').attributes('disabled')).toBeDefined()
    await field('请输入密码').setValue('pw ')
    expect(buttonByText(wrapper, '保存修改').attributes('disabled')).toBeUndefined()
    await buttonByText(wrapper, '保存修改').trigger('click')
    await flushPromises()
    expect(update).toHaveBeenCalledWith('2', expect.objectContaining({ siteName: 'GitHub', password: 'pw ' }))
    expect(ElMessage.success).toHaveBeenCalledWith('条目已更新')
  })

  it('locks and empties the view when vault access is lost', async () => {
    vi.spyOn(vaultService, 'listVaultEntries').mockRejectedValue(new Error('密码库访问已失效，请重新验证二级密码'))
    const { wrapper } = await mountCenter()
    expect(ElMessage.error).toHaveBeenCalledWith('密码库访问已失效，请重新验证二级密码')
    expect(useVaultStore().isUnlocked).toBe(false)
    expect(wrapper.text()).toContain('密码库已锁定')
    expect(sessionStorage.getItem('passwordVaultAccessToken:u1')).toBeNull()
  })

  it('retries a load once after a network failure, and shows the second failure', async () => {
    vi.useFakeTimers()
    const list = vi.spyOn(vaultService, 'listVaultEntries').mockRejectedValue(new Error('网络连接异常，请稍后重试'))
    await mountCenter()
    expect(list).toHaveBeenCalledTimes(1)
    expect(ElMessage.error).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(300)
    await flushPromises()
    expect(list).toHaveBeenCalledTimes(2)
    expect(ElMessage.error).toHaveBeenCalledWith('网络连接异常，请稍后重试')
    await vi.advanceTimersByTimeAsync(1000)
    expect(list).toHaveBeenCalledTimes(2)
  })

  it('discards a load that ends after the vault was locked', async () => {
    let answer: (entries: VaultEntry[]) => void = () => {}
    vi.spyOn(vaultService, 'listVaultEntries').mockReturnValue(new Promise((resolve) => (answer = resolve)))
    const { wrapper } = await mountCenter()
    await buttonByText(wrapper, '锁定').trigger('click')
    answer([newer])
    await flushPromises()
    expect(wrapper.findAll('.entry-card')).toHaveLength(0)
    expect(wrapper.text()).toContain('密码库已锁定')
  })

  it('deleting the only entry leaves an empty new-entry form', async () => {
    vi.spyOn(vaultService, 'listVaultEntries').mockResolvedValue([newer])
    vi.spyOn(vaultService, 'deleteVaultEntry').mockResolvedValue()
    const { wrapper } = await mountCenter()
    await buttonByText(wrapper, '删除条目').trigger('click')
    await flushPromises()
    const confirm = [...document.body.querySelectorAll<HTMLButtonElement>('.el-message-box button')].find(
      (button) => button.textContent?.trim() === '删除',
    )!
    confirm.click()
    await flushPromises()
    expect(ElMessage.success).toHaveBeenCalledWith('条目已删除')
    expect(wrapper.find('#editor-heading').text()).toBe('新建密码条目')
    expect(wrapper.text()).toContain('还没有保存任何网站账号密码')
  })
})

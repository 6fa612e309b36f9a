import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { ElMessage, ElMessageBox } from 'element-plus'
import { authService } from '@/core/authService'
import { apiClient } from '@/core/http'
import { useAuthStore } from '@/core/stores/auth'
import { mountWithKit, resetViewBetweenTests } from '@/core/testing'
import MainUserMenu from '@/core/layout/MainUserMenu.vue'

const alice = { id: 'u1', account: 'alice', email: 'a@x.cn', nickname: 'alice wang' }

async function mountMenu(user: object | null = alice) {
  if (user) localStorage.setItem('user', JSON.stringify(user))
  localStorage.setItem('accessToken', 'access')
  localStorage.setItem('refreshToken', 'refresh')
  return mountWithKit(MainUserMenu, { path: '/todos', paths: ['/login'] })
}

async function chooseSignOut(wrapper: Awaited<ReturnType<typeof mountMenu>>['wrapper']) {
  await wrapper.find('.user-menu-trigger').trigger('click')
  await flushPromises()
  const item = [...document.querySelectorAll<HTMLElement>('.el-dropdown-menu__item')].find(
    (element) => element.textContent?.trim() === '退出登录',
  )
  item!.click()
  await flushPromises()
}

resetViewBetweenTests()

beforeEach(() => {
  vi.spyOn(apiClient, 'get').mockRejectedValue(new Error('offline'))
})

describe('MainUserMenu trigger', () => {
  it.each([
    ['a nickname', alice, 'A', 'alice wang', 'alice'],
    ['only an account', { ...alice, nickname: '' }, 'A', '未登录', 'alice'],
    ['no user', null, 'U', '未登录', '个人信息'],
  ])('with %s', async (_name, user, letter, name, account) => {
    const { wrapper } = await mountMenu(user)
    expect(wrapper.find('.el-avatar').text()).toBe(letter)
    expect(wrapper.find('.user-menu-name').text()).toBe(name)
    expect(wrapper.find('.user-menu-account').text()).toBe(account)
  })
})

describe('MainUserMenu sign-out', () => {
  it('leaves the session untouched when the confirmation is dismissed', async () => {
    vi.spyOn(ElMessageBox, 'confirm').mockRejectedValue('cancel')
    const logout = vi.spyOn(authService, 'logout')
    const { wrapper, router } = await mountMenu()
    await chooseSignOut(wrapper)
    expect(ElMessageBox.confirm).toHaveBeenCalledWith('确定要退出登录吗？', '退出确认', expect.objectContaining({ type: 'warning' }))
    expect(logout).not.toHaveBeenCalled()
    expect(localStorage.getItem('accessToken')).toBe('access')
    expect(router.currentRoute.value.path).toBe('/todos')
  })

  it.each([
    ['the logout request succeeds', () => Promise.resolve()],
    ['the logout request fails', () => Promise.reject(new Error('网络连接失败'))],
  ])('signs out locally when %s', async (_name, answer) => {
    vi.spyOn(ElMessageBox, 'confirm').mockResolvedValue('confirm' as never)
    const logout = vi.spyOn(authService, 'logout').mockImplementation(answer)
    const { wrapper, router } = await mountMenu()
    await chooseSignOut(wrapper)
    expect(logout).toHaveBeenCalledWith('refresh')
    expect(useAuthStore().isAuthenticated()).toBe(false)
    expect(localStorage.getItem('refreshToken')).toBeNull()
    expect(ElMessage.success).toHaveBeenCalledWith('已退出登录')
    expect(router.currentRoute.value.path).toBe('/login')
  })
})

describe('MainUserMenu update marks and dialogs', () => {
  const latest = {
    currentVersion: '0.1.8',
    latestVersion: '0.2.0',
    hasUpdate: true,
    configured: true,
    notes: '',
    publishedAt: null,
    downloadUrl: null,
    status: 'update_available',
    message: '发现新版本',
  }

  async function openMenu(wrapper: Awaited<ReturnType<typeof mountMenu>>['wrapper']) {
    await wrapper.find('.user-menu-trigger').trigger('click')
    await flushPromises()
  }

  function menuItem(label: string) {
    return [...document.querySelectorAll<HTMLElement>('.el-dropdown-menu__item')].find((element) =>
      element.textContent?.trim().startsWith(label),
    )!
  }

  it('asks once within the cache window, marks a new version and forces a fetch for the dialog', async () => {
    const get = vi.mocked(apiClient.get).mockResolvedValue({ data: { data: latest, message: '成功', code: 0 } })
    const { wrapper } = await mountMenu()
    await flushPromises()
    await openMenu(wrapper)
    expect(get).toHaveBeenCalledOnce()
    expect(wrapper.find('.el-badge__content.is-dot').isVisible()).toBe(true)
    expect(menuItem('版本更新').textContent).toContain('新版本')
    menuItem('版本更新').click()
    await flushPromises()
    expect(document.querySelector('.el-dialog__title')?.textContent).toBe('版本更新')
    expect(get).toHaveBeenCalledTimes(2)
  })

  it('opens the storage settings, which load the settings and the usage', async () => {
    const get = vi.mocked(apiClient.get).mockResolvedValue({ data: { data: null, message: '成功', code: 0 } })
    const { wrapper } = await mountMenu()
    await openMenu(wrapper)
    menuItem('存储设置').click()
    await flushPromises()
    expect([...document.querySelectorAll('.el-dialog__title')].map((el) => el.textContent)).toContain('存储设置')
    expect(get).toHaveBeenCalledWith('/auth/me/storage')
    expect(get).toHaveBeenCalledWith('/auth/me/storage/usage')
  })
})

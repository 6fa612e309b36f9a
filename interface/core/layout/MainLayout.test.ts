import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import MainLayout from '@/core/layout/MainLayout.vue'
import { apiClient } from '@/core/http'
import { mountWithKit, resetViewBetweenTests } from '@/core/testing'
import * as popup from '@/tasks/reminderPopup'
import { taskService } from '@/tasks/taskService'

resetViewBetweenTests()

describe('MainLayout reminders', () => {
  it('starts the due-reminder scheduler with the frame and stops it, clearing the popup, on removal', async () => {
    vi.spyOn(apiClient, 'get').mockRejectedValue(new Error('offline'))
    const getTasks = vi.spyOn(taskService, 'getTasks').mockResolvedValue([])
    const clear = vi.spyOn(popup, 'clearReminderItems').mockResolvedValue(true)
    localStorage.setItem('user', JSON.stringify({ id: 'u7', account: 'a', email: 'a@x.cn', nickname: 'A' }))
    const { wrapper } = await mountWithKit(MainLayout)
    await flushPromises()
    expect(clear).toHaveBeenCalledOnce()
    expect(getTasks).toHaveBeenCalledWith({ scope: 'all' })
    wrapper.unmount()
    expect(clear).toHaveBeenCalledTimes(2)
  }, 20_000)
})

describe('MainLayout controls', () => {
  function quietFrame() {
    vi.spyOn(apiClient, 'get').mockRejectedValue(new Error('offline'))
    vi.spyOn(taskService, 'getTasks').mockResolvedValue([])
    vi.spyOn(popup, 'clearReminderItems').mockResolvedValue(true)
  }

  function narrowWindow(matches: boolean) {
    vi.spyOn(window, 'matchMedia').mockImplementation(
      (query) => ({ matches, media: query, addEventListener() {}, removeEventListener() {} }) as unknown as MediaQueryList,
    )
  }

  const name = (wrapper: { find: (selector: string) => { attributes: (name: string) => string | undefined } }, selector: string) =>
    wrapper.find(selector).attributes('aria-label')

  it('names its icon-only buttons, the toggle after what it will do', async () => {
    quietFrame()
    narrowWindow(false)
    const { wrapper } = await mountWithKit(MainLayout)
    expect(name(wrapper, '.header-bell')).toBe('通知')
    expect(name(wrapper, '.header-theme')).toBe('切换到深色模式')
    expect(name(wrapper, '.sidebar-toggle')).toBe('收起侧边栏')
    await wrapper.find('.sidebar-toggle').trigger('click')
    expect(name(wrapper, '.sidebar-toggle')).toBe('展开侧边栏')
    await wrapper.find('.header-theme').trigger('click')
    expect(name(wrapper, '.header-theme')).toBe('切换到浅色模式')
    document.documentElement.classList.remove('dark')
  }, 20_000)

  it('has no sidebar toggle in a window of 1000 px or less, where the sidebar stays narrow', async () => {
    quietFrame()
    narrowWindow(true)
    const { wrapper } = await mountWithKit(MainLayout)
    expect(wrapper.find('.main-sidebar').classes()).toContain('is-compact')
    expect(wrapper.find('.sidebar-toggle').exists()).toBe(false)
  }, 20_000)
})

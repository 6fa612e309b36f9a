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

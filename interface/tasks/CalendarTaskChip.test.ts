import { afterEach, describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import { flushPromises } from '@vue/test-utils'
import { mountWithKit, resetViewBetweenTests } from '@/core/testing'
import CalendarTaskChip from './CalendarTaskChip.vue'
import { makeTask } from './testTasks'

resetViewBetweenTests()
afterEach(() => vi.useRealTimers())

const task = makeTask({ id: 'c1', title: '写周报', description: '  本周进展  ', due_date: new Date(2024, 4, 6, 9, 30).toISOString() })

async function render(dragging = false) {
  const { wrapper } = await mountWithKit(CalendarTaskChip, { props: { task, mode: 'active', accent: '#123456', dragging } })
  return wrapper
}

const tooltip = () => document.body.querySelector('.chip-tooltip')

async function settle() {
  await vi.advanceTimersByTimeAsync(100)
  await flushPromises()
  await nextTick()
}

describe('CalendarTaskChip', () => {
  it('builds its tooltip only once hovered, shows it after a moment and hides it on leaving', async () => {
    const wrapper = await render()
    vi.useFakeTimers()
    expect(wrapper.findComponent({ name: 'ElTooltip' }).exists()).toBe(false)
    await wrapper.find('.calendar-chip').trigger('pointerenter')
    await settle()
    expect(tooltip()?.textContent).toContain('写周报')
    expect(tooltip()?.textContent).toContain('本周进展')
    await wrapper.find('.calendar-chip').trigger('pointerleave')
    await settle()
    expect(wrapper.findComponent({ name: 'ElTooltip' }).props('visible')).toBe(false)
  })

  it('shows no tooltip while a drag is active', async () => {
    const wrapper = await render(true)
    vi.useFakeTimers()
    await wrapper.find('.calendar-chip').trigger('pointerenter')
    await settle()
    expect(wrapper.findComponent({ name: 'ElTooltip' }).exists()).toBe(false)
    expect(tooltip()).toBeNull()
  })
})

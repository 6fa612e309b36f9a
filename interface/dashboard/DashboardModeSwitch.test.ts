import { mount } from '@vue/test-utils'
import { describe, expect, it } from 'vitest'
import DashboardModeSwitch from './DashboardModeSwitch.vue'

describe('DashboardModeSwitch', () => {
  it('offers lobby and report by default and marks the current one selected', async () => {
    const wrapper = mount(DashboardModeSwitch, { props: { modelValue: 'report' } })
    expect(wrapper.attributes()).toMatchObject({ role: 'tablist', 'aria-label': '视图切换' })
    const tabs = wrapper.findAll('[role="tab"]')
    expect(tabs.map((tab) => [tab.text(), tab.attributes('aria-selected'), tab.attributes('tabindex')])).toEqual([
      ['游戏大厅', 'false', '-1'],
      ['数据战报', 'true', '0'],
    ])
    await tabs[0].trigger('click')
    expect(wrapper.emitted('update:modelValue')).toEqual([['lobby']])
  })

  it('uses the given options, label and tone, and moves with the arrow keys', async () => {
    const wrapper = mount(DashboardModeSwitch, {
      attachTo: document.body,
      props: {
        modelValue: 'active',
        tone: 'overlay',
        ariaLabel: '日历任务状态切换',
        options: [
          { label: '未完成', value: 'active' },
          { label: '已完成', value: 'completed' },
        ],
      },
    })
    expect(wrapper.classes()).toContain('mode-switch--overlay')
    expect(wrapper.attributes('aria-label')).toBe('日历任务状态切换')
    const tabs = wrapper.findAll('[role="tab"]')
    await tabs[0].trigger('keydown', { key: 'ArrowRight' })
    expect(document.activeElement).toBe(tabs[1].element)
    await tabs[1].trigger('keydown', { key: 'ArrowRight' })
    expect(wrapper.emitted('update:modelValue')).toEqual([['completed'], ['active']])
    wrapper.unmount()
  })
})

import { describe, expect, it } from 'vitest'
import { h } from 'vue'
import { mountWithKit, resetViewBetweenTests } from '@/core/testing'
import CalendarSideSection from './CalendarSideSection.vue'
import type { Task } from './models'
import { makeTask } from './testTasks'

resetViewBetweenTests()

const tasks = (count: number, prefix = 't') => Array.from({ length: count }, (_, i) => makeTask({ id: `${prefix}${i}` }))

async function render(list: Task[]) {
  const { wrapper } = await mountWithKit(CalendarSideSection, {
    props: { title: '未安排日期', tasks: list, emptyText: '没有未安排日期的任务' },
    slots: { default: ({ task }: { task: Task }) => h('li', { class: 'row' }, task.id) },
  })
  return wrapper
}

const moreButton = (wrapper: Awaited<ReturnType<typeof render>>) => wrapper.find('.side-section__more button')

describe('CalendarSideSection', () => {
  it('shows a page of rows with the full count, and the next page on "显示更多"', async () => {
    const wrapper = await render(tasks(45))
    expect(wrapper.find('.side-section__count').text()).toBe('45')
    expect(wrapper.findAll('.row')).toHaveLength(20)
    expect(moreButton(wrapper).text()).toBe('显示更多（剩余 25 项）')
    await moreButton(wrapper).trigger('click')
    expect(wrapper.findAll('.row')).toHaveLength(40)
    await moreButton(wrapper).trigger('click')
    expect(wrapper.findAll('.row').map((row) => row.text()).at(-1)).toBe('t44')
    expect(moreButton(wrapper).exists()).toBe(false)
  })

  it('starts from the first page for a new list, and shows the empty text without tasks', async () => {
    const wrapper = await render(tasks(45))
    await moreButton(wrapper).trigger('click')
    await wrapper.setProps({ tasks: tasks(30, 'n') })
    expect(wrapper.findAll('.row')).toHaveLength(20)
    expect(wrapper.find('.row').text()).toBe('n0')
    await wrapper.setProps({ tasks: [] })
    expect(wrapper.find('.side-section__empty').text()).toBe('没有未安排日期的任务')
    expect(wrapper.find('.side-section__count').text()).toBe('0')
  })
})

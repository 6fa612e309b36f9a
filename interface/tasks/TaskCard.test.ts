import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import TaskCard from './TaskCard.vue'
import { makeTask, projectTask } from './testTasks'
import type { Task } from './models'

const NOW = new Date('2024-05-06T12:00:00.000Z')
const HOUR = 3_600_000
const at = (offset: number) => new Date(NOW.getTime() + offset).toISOString()

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] })
  vi.setSystemTime(NOW)
})
afterEach(() => {
  vi.useRealTimers()
})

function render(task: Task, showSource = true) {
  return mount(TaskCard, { props: { task, showSource } })
}

describe('TaskCard due text', () => {
  it.each([
    ['fell due 23 h ago', 'todo', -23 * HOUR, '今天到期', true],
    ['due in 2 h', 'todo', 2 * HOUR, '明天到期', false],
    ['fell due exactly 24 h ago', 'todo', -24 * HOUR, '逾期 1 天', true],
    ['done with a past due time', 'done', -72 * HOUR, '逾期 3 天', true],
    ['due in 3 days', 'in_progress', 72 * HOUR, '3 天后到期', false],
  ] as const)('%s', (_name, status, offset, text, red) => {
    const due = render(makeTask({ id: '1', status, due_date: at(offset) })).find('.task-card__due')
    expect(due.text()).toBe(text)
    expect(due.classes('is-overdue')).toBe(red)
  })

  it('shows the plain date beyond a week and nothing without a due date', () => {
    const dueLater = new Date(NOW.getTime() + 8 * 24 * HOUR)
    expect(render(makeTask({ id: '1', due_date: dueLater.toISOString() })).find('.task-card__due').text()).toBe(
      dueLater.toLocaleDateString('zh-CN'),
    )
    expect(render(makeTask({ id: '2' })).find('.task-card__due').exists()).toBe(false)
  })
})

describe('TaskCard content', () => {
  it.each([
    ['personal', makeTask({ id: '1', project_name: '官网' }), '日常待办', 'is-personal'],
    ['project', projectTask({ id: '2' }), '官网改版', 'is-project'],
    ['project without a name', projectTask({ id: '3', project_name: null }), '日常待办', 'is-project'],
  ])('source chip of a %s task', (_name, task, text, style) => {
    const chip = render(task).find('.task-card__source')
    expect(chip.text()).toBe(text)
    expect(chip.classes()).toContain(style)
  })

  it('hides the source chip unless asked', () => {
    expect(render(projectTask({ id: '1' }), false).find('.task-card__source').exists()).toBe(false)
  })

  it.each([
    [72, false],
    [73, true],
  ])('a description of %i characters is cut: %s', (length, cut) => {
    const description = '说'.repeat(length)
    const text = render(makeTask({ id: '1', description })).find('.task-card__description').text()
    expect(text).toBe(cut ? `${'说'.repeat(72)}...` : description)
  })

  it.each([
    ['assignee first', { assignee_name: '李雷', creator_name: '韩梅梅' }, '李雷'],
    ['creator otherwise', { creator_name: '韩梅梅' }, '韩梅梅'],
  ])('footer names the %s', (_name, people, text) => {
    expect(render(makeTask({ id: '1', ...people })).find('.task-card__footer').text()).toBe(text)
  })

  it('has no footer when nobody is named', () => {
    expect(render(makeTask({ id: '1' })).find('.task-card__footer').exists()).toBe(false)
  })

  it('shows the priority label and the title', () => {
    const wrapper = render(makeTask({ id: '1', title: '发布', priority: 'urgent' }))
    expect(wrapper.find('.task-card__priority').text()).toBe('紧急')
    expect(wrapper.find('h4').text()).toBe('发布')
  })
})

describe('TaskCard from the keyboard', () => {
  it('is a button named by its title, reachable by Tab', () => {
    const card = render(makeTask({ id: 't1', title: '写周报' })).find('.task-card')
    expect(card.attributes()).toMatchObject({ tabindex: '0', role: 'button', 'aria-label': '写周报' })
  })

  it.each([
    ['Enter', 1],
    [' ', 1],
    ['Tab', 0],
    ['a', 0],
  ])('key %j opens it %i time(s)', async (key, times) => {
    const wrapper = render(makeTask({ id: 't1' }))
    await wrapper.find('.task-card').trigger('keydown', { key })
    expect(wrapper.emitted('open') ?? []).toHaveLength(times)
  })
})

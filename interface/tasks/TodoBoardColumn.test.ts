import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import { nextTick } from 'vue'
import TodoBoardColumn from './TodoBoardColumn.vue'
import { makeTask } from './testTasks'
import { TODO_COLUMNS } from './todoBoard'

const observers: { callback: IntersectionObserverCallback; targets: Element[]; live: boolean }[] = []

beforeEach(() => {
  observers.length = 0
  vi.stubGlobal(
    'IntersectionObserver',
    class {
      record: (typeof observers)[number]
      constructor(callback: IntersectionObserverCallback) {
        this.record = { callback, targets: [], live: true }
        observers.push(this.record)
      }
      observe(target: Element) {
        this.record.targets.push(target)
      }
      disconnect() {
        this.record.live = false
      }
    },
  )
})
afterEach(() => vi.unstubAllGlobals())

const tasks = (count: number, prefix = 't') => Array.from({ length: count }, (_, i) => makeTask({ id: `${prefix}${i}` }))

function render(list = tasks(40)) {
  return mount(TodoBoardColumn, {
    props: {
      column: TODO_COLUMNS[0],
      tasks: list,
      hover: false,
      draggingActive: false,
    },
  })
}

async function scrollToEnd() {
  const observer = observers.filter((o) => o.live).at(-1)!
  observer.callback([{ isIntersecting: true } as IntersectionObserverEntry], {} as IntersectionObserver)
  await nextTick()
  await nextTick()
}

describe('TodoBoardColumn', () => {
  it('adds cards a page at a time while keeping the full count', async () => {
    const wrapper = render(tasks(20))
    await nextTick()
    expect(wrapper.findAll('.task-card')).toHaveLength(8)
    expect(wrapper.find('.todo-column__count').text()).toBe('20')
    await scrollToEnd()
    expect(wrapper.findAll('.task-card')).toHaveLength(16)
    await scrollToEnd()
    expect(wrapper.findAll('.task-card')).toHaveLength(20)
    expect(wrapper.find('.todo-column__more').exists()).toBe(false)
    expect(observers.every((o) => !o.live)).toBe(true)
  })

  it('starts from the first page again when the list changes', async () => {
    const wrapper = render()
    await nextTick()
    await scrollToEnd()
    await wrapper.setProps({ tasks: tasks(30, 'n') })
    expect(wrapper.findAll('.task-card')).toHaveLength(8)
    expect(wrapper.find('.task-card').attributes('data-task-id')).toBe('n0')
  })

  it('passes on card presses and clicks with its status', async () => {
    const list = tasks(2)
    const wrapper = render(list)
    await wrapper.findAll('.task-card')[1].trigger('pointerdown')
    await wrapper.findAll('.task-card')[1].trigger('click')
    const [payload] = wrapper.emitted('taskPointerdown')![0] as [{ task: unknown; status: string; event: Event }]
    expect(payload.task).toEqual(list[1])
    expect(payload.status).toBe('todo')
    expect(payload.event.type).toBe('pointerdown')
    expect(wrapper.emitted('taskClick')![0]).toEqual([list[1]])
  })

  it('shows the empty text and marks itself as a drop target', () => {
    const wrapper = render([])
    expect(wrapper.find('.todo-column__empty').text()).toBe('当前筛选下没有待办任务')
    expect(wrapper.find('[data-drop-status="todo"]').exists()).toBe(true)
  })
})

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { ElMessage } from 'element-plus'
import type { Task, TaskBoardData } from '@/tasks/models'
import { projectTask } from '@/tasks/testTasks'

vi.setConfig({ testTimeout: 30_000 })

const services = vi.hoisted(() => ({ getBoardData: vi.fn(), updateTask: vi.fn() }))
const dragEngine = vi.hoisted(() => ({ onDropTask: null as null | ((task: unknown, key: string) => void) }))

vi.mock('@/tasks/taskService', () => ({ taskService: services }))
vi.mock('@/core/http', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/core/http')>()),
  errorText: (error: unknown, fallback: string) => (error instanceof Error && error.message) || fallback,
}))
// The engine has its own tests and the browser suite; here the board's answer to a drop counts.
vi.mock('@/tasks/useBoardPointerDrag', async () => (await import('@/tasks/testDragEngine')).fakeDragEngineModule(dragEngine))

import BoardView from './BoardView.vue'

const TASKS: Task[] = [
  projectTask({ id: 'a', title: '首页设计', status: 'todo' }),
  projectTask({ id: 'b', title: '接口联调', status: 'todo' }),
  projectTask({ id: 'c', title: '验收', status: 'in_progress' }),
]
const BOARD: TaskBoardData = { todo: [TASKS[0], TASKS[1]], in_progress: [TASKS[2]], done: [] }

let toast: { success: ReturnType<typeof vi.spyOn>; error: ReturnType<typeof vi.spyOn> }

beforeEach(() => {
  for (const fn of Object.values(services)) fn.mockReset()
  services.getBoardData.mockResolvedValue(BOARD)
  toast = {
    success: vi.spyOn(ElMessage, 'success').mockImplementation((() => {}) as never),
    error: vi.spyOn(ElMessage, 'error').mockImplementation((() => {}) as never),
  }
})
afterEach(() => {
  vi.restoreAllMocks()
  document.body.innerHTML = ''
})

async function openBoard(): Promise<VueWrapper> {
  const wrapper = mount(BoardView, { props: { projectId: 'p1' }, attachTo: document.body })
  await flushPromises()
  return wrapper
}

const titles = (wrapper: VueWrapper, status: string) =>
  wrapper.findAll(`[data-drop-status="${status}"] .task-card__title`).map((title) => title.text())

describe('dropping a card on another column', () => {
  it('saves the new status and shows the card in its new column only after the reload', async () => {
    const wrapper = await openBoard()
    let answer!: (task: Task) => void
    services.updateTask.mockReturnValue(new Promise((resolve) => (answer = resolve)))
    dragEngine.onDropTask!(TASKS[0], 'done')
    await flushPromises()
    expect(services.updateTask).toHaveBeenCalledWith('a', { status: 'done' })
    expect(titles(wrapper, 'todo')).toEqual(['首页设计', '接口联调'])

    services.getBoardData.mockResolvedValue({ todo: [TASKS[1]], in_progress: [TASKS[2]], done: [{ ...TASKS[0], status: 'done' }] })
    answer({ ...TASKS[0], status: 'done' })
    await flushPromises()
    expect(services.getBoardData).toHaveBeenCalledTimes(2)
    expect(titles(wrapper, 'todo')).toEqual(['接口联调'])
    expect(titles(wrapper, 'done')).toEqual(['首页设计'])
    expect(toast.success).toHaveBeenCalledWith('任务状态已更新')
  })

  it('keeps the card where it was when the change fails', async () => {
    const wrapper = await openBoard()
    services.updateTask.mockRejectedValue(new Error(''))
    dragEngine.onDropTask!(TASKS[0], 'in_progress')
    await flushPromises()
    expect(toast.error).toHaveBeenCalledWith('更新任务状态失败')
    expect(toast.success).not.toHaveBeenCalled()
    expect(services.getBoardData).toHaveBeenCalledTimes(1)
    expect(titles(wrapper, 'todo')).toEqual(['首页设计', '接口联调'])
    expect(titles(wrapper, 'in_progress')).toEqual(['验收'])
  })
})

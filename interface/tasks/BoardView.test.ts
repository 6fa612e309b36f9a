import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { ElMessage } from 'element-plus'
import { mountWithKit } from '@/core/testing'
import type { Task } from './models'
import { makeTask, projectTask } from './testTasks'

vi.setConfig({ testTimeout: 30_000 })

const services = vi.hoisted(() => ({
  getTasks: vi.fn(),
  createTask: vi.fn(),
  updateTask: vi.fn(),
  deleteTask: vi.fn(),
  getProjects: vi.fn(),
}))
const dragEngine = vi.hoisted(() => ({ onDropTask: null as null | ((task: unknown, key: string) => void) }))

vi.mock('./taskService', () => ({
  taskService: {
    getTasks: services.getTasks,
    createTask: services.createTask,
    updateTask: services.updateTask,
    deleteTask: services.deleteTask,
  },
}))
vi.mock('@/projects/projectService', () => ({ projectService: { getProjects: services.getProjects } }))
vi.mock('@/core/http', () => ({
  errorText: (error: unknown, fallback: string) => (error instanceof Error && error.message) || fallback,
  isDialogDismiss: () => false,
}))
// The engine has its own tests and the browser suite; here the page's reaction to a drop counts.
vi.mock('./useBoardPointerDrag', async () => (await import('@/tasks/testDragEngine')).fakeDragEngineModule(dragEngine))

import BoardView from './BoardView.vue'
import CreateTaskDialog from './CreateTaskDialog.vue'

// Friday 3 May 2024, 10:25:40 local time.
const NOW = new Date(2024, 4, 3, 10, 25, 40)
const due = (day: number, hour = 9) => new Date(2024, 4, day, hour).toISOString()

const FIVE_ON_THE_TENTH = Array.from({ length: 5 }, (_, i) => makeTask({ id: `f${i}`, title: `第${i}项`, due_date: due(10, 8 + i) }))
const TASKS: Task[] = [
  ...FIVE_ON_THE_TENTH,
  projectTask({ id: 'p', title: '项目任务', due_date: due(3, 14) }),
  makeTask({ id: 'open', title: '没有日期' }),
  makeTask({ id: 'done', title: '已做完', status: 'done', due_date: due(1), completed_at: due(6, 18) }),
]

let toast: Record<'success' | 'warning' | 'error', ReturnType<typeof vi.spyOn>>

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] })
  vi.setSystemTime(NOW)
  localStorage.clear()
  for (const fn of Object.values(services)) fn.mockReset()
  services.getTasks.mockResolvedValue(TASKS)
  services.getProjects.mockResolvedValue([{ id: 'p1', name: '官网改版', color: '#FF8800' }])
  toast = {
    success: vi.spyOn(ElMessage, 'success').mockImplementation(() => ({ close() {} }) as never),
    warning: vi.spyOn(ElMessage, 'warning').mockImplementation(() => ({ close() {} }) as never),
    error: vi.spyOn(ElMessage, 'error').mockImplementation(() => ({ close() {} }) as never),
  }
})
afterEach(() => {
  vi.useRealTimers()
  vi.restoreAllMocks()
  document.body.innerHTML = ''
})

async function mountBoard(mode?: 'completed') {
  if (mode) localStorage.setItem('desktop.board.calendar.mode', mode)
  const { wrapper } = await mountWithKit(BoardView, { path: '/board' })
  await flushPromises()
  return wrapper
}

const dayCell = (wrapper: Awaited<ReturnType<typeof mountBoard>>, key: string) => wrapper.find(`[data-date-key="${key}"]`)

describe('BoardView', () => {
  it('shows three chips and "+2 项" for a busy day in the month, all five in the week', async () => {
    const wrapper = await mountBoard()
    expect(wrapper.find('.calendar-toolbar__title').text()).toBe('2024年5月')
    expect(wrapper.text()).toContain('当前筛选下共 7 项未完成任务')
    const tenth = dayCell(wrapper, '2024-05-10')
    expect(tenth.findAll('.calendar-chip')).toHaveLength(3)
    expect(tenth.find('.month-grid__more').text()).toBe('+2 项')

    await tenth.trigger('click')
    await wrapper.findAll('.calendar-toolbar__actions .el-button').find((b) => b.text() === '周')!.trigger('click')
    expect(wrapper.find('.calendar-toolbar__title').text()).toBe('2024年5月6日 - 5月12日')
    expect(dayCell(wrapper, '2024-05-10').findAll('.calendar-chip')).toHaveLength(5)
    expect(dayCell(wrapper, '2024-05-06').text()).toContain('当天暂无任务')
  })

  it('double-clicking 12 May opens "新建待办" for 12 May at the current time and selects the day', async () => {
    const wrapper = await mountBoard()
    await dayCell(wrapper, '2024-05-12').trigger('dblclick')
    const dialog = wrapper.findComponent(CreateTaskDialog)
    expect(dialog.props('modelValue')).toBe(true)
    expect(dialog.props('initialForm')).toMatchObject({ scope: 'personal', status: 'todo', dueDate: new Date(2024, 4, 12, 10, 25) })
    expect(wrapper.find('.calendar-side__label').text()).toBe('2024年5月12日星期日')
  })

  it('records a finished task afterwards in review mode', async () => {
    const wrapper = await mountBoard('completed')
    services.createTask.mockResolvedValue(makeTask({ id: 'new' }))
    await dayCell(wrapper, '2024-05-12').trigger('dblclick')
    const dialog = wrapper.findComponent(CreateTaskDialog)
    expect(dialog.props('initialForm').status).toBe('done')
    dialog.vm.$emit('submit', { ...dialog.props('initialForm'), title: '补一项' })
    await flushPromises()
    const body = services.createTask.mock.calls[0][0]
    expect(body).toMatchObject({ status: 'done', title: '补一项' })
    expect(body.completedAt).toBe(body.dueDate)
    expect(toast.success).toHaveBeenCalledWith('已完成任务已补记')
  })

  it('in review, chips are read-only and a click opens the task on its due day', async () => {
    const wrapper = await mountBoard('completed')
    expect(wrapper.find('[aria-label="标记完成"]').exists()).toBe(false)
    const chip = dayCell(wrapper, '2024-05-06').find('.calendar-chip')
    expect(chip.classes()).toContain('is-readonly')
    await chip.trigger('click')
    expect(wrapper.find('.calendar-side__label').text()).toBe('2024年5月1日星期三')
  })

  it('"标记完成" marks the task done, reloads and reports it', async () => {
    const wrapper = await mountBoard()
    services.updateTask.mockResolvedValue(makeTask({ id: 'p', status: 'done' }))
    services.getTasks.mockResolvedValue(TASKS.filter((task) => task.id !== 'p'))
    await wrapper.find('.side-row[data-task-id="p"] [aria-label="标记完成"]').trigger('click')
    await flushPromises()
    expect(services.updateTask).toHaveBeenCalledWith('p', { status: 'done' })
    expect(toast.success).toHaveBeenCalledWith('任务已完成')
    expect(wrapper.find('.calendar-chip[data-task-id="p"]').exists()).toBe(false)
  })

  it('a drop reschedules to the day at the same time; a refused one leaves the chip', async () => {
    const wrapper = await mountBoard()
    services.updateTask.mockRejectedValueOnce(new Error('网络异常'))
    dragEngine.onDropTask!(TASKS.find((task) => task.id === 'p'), '2024-05-20')
    await flushPromises()
    expect(services.updateTask).toHaveBeenCalledWith('p', { dueDate: new Date(2024, 4, 20, 14).toISOString() })
    expect(toast.error).toHaveBeenCalledWith('网络异常')
    expect(dayCell(wrapper, '2024-05-03').find('.calendar-chip[data-task-id="p"]').exists()).toBe(true)

    services.updateTask.mockResolvedValue(projectTask({ id: 'p' }))
    dragEngine.onDropTask!(TASKS.find((task) => task.id === 'open'), '2024-05-20')
    await flushPromises()
    expect(services.updateTask).toHaveBeenLastCalledWith('open', { dueDate: new Date(2024, 4, 20, 10, 25).toISOString() })
    expect(toast.success).toHaveBeenCalledWith('任务日期已更新')
    expect(wrapper.find('.calendar-side__label').text()).toBe('2024年5月20日星期一')
  })

  it('warns instead of sending a create without a title, and reports a failed load', async () => {
    services.getTasks.mockRejectedValueOnce(new Error(''))
    const wrapper = await mountBoard()
    expect(toast.error).toHaveBeenCalledWith('加载日历看板失败')
    await wrapper.find('.calendar-side__actions .el-button--primary').trigger('click')
    wrapper.findComponent(CreateTaskDialog).vm.$emit('submit', { ...wrapper.findComponent(CreateTaskDialog).props('initialForm'), title: '  ' })
    await flushPromises()
    expect(toast.warning).toHaveBeenCalledWith('请输入任务标题')
    expect(services.createTask).not.toHaveBeenCalled()
  })
})

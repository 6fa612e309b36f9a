import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createMemoryHistory, createRouter, type Router } from 'vue-router'
import { ElMessage } from 'element-plus'
import type { Task, TaskCreateForm, TaskEditForm } from './models'
import { makeTask, projectTask } from './testTasks'
import { buttonByText, keywordRouteSettled } from '@/core/testing'

vi.setConfig({ testTimeout: 30_000 })

const services = vi.hoisted(() => ({
  getTasks: vi.fn(),
  createTask: vi.fn(),
  updateTask: vi.fn(),
  deleteTask: vi.fn(),
  getProjects: vi.fn(),
}))
const dragEngine = vi.hoisted(() => ({ onDropTask: null as null | ((task: unknown, key: string) => void), suppress: false }))

vi.mock('./taskService', () => ({
  taskService: {
    getTasks: services.getTasks,
    createTask: services.createTask,
    updateTask: services.updateTask,
    deleteTask: services.deleteTask,
  },
}))
vi.mock('@/projects/projectService', () => ({ projectService: { getProjects: services.getProjects } }))
vi.mock('@/core/http', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/core/http')>()),
  errorText: (error: unknown, fallback: string) => (error instanceof Error && error.message) || fallback,
}))
// The real engine is exercised by its own tests and the browser suite; here the page's reaction to a drop counts.
vi.mock('./useBoardPointerDrag', async () => {
  const { computed, ref } = await import('vue')
  return {
    useBoardPointerDrag: (options: { onDropTask: (task: unknown, key: string) => void }) => {
      dragEngine.onDropTask = options.onDropTask
      return {
        beginPointerDrag: vi.fn(),
        consumeSuppressedClick: () => dragEngine.suppress,
        draggingTask: computed(() => null),
        isDragging: computed(() => false),
        hoverStatus: ref(null),
        isColumnHover: () => false,
        previewStyle: computed(() => null),
      }
    },
  }
})

import TodoCenter from './TodoCenter.vue'
import CreateTaskDialog from './CreateTaskDialog.vue'
import EditTaskDialog from './EditTaskDialog.vue'
import TaskDetailDialog from './TaskDetailDialog.vue'

const TASKS: Task[] = [
  makeTask({ id: 'a', title: '写周报', status: 'todo', creator_name: 'Alice' }),
  projectTask({ id: 'b', title: '首页设计', status: 'in_progress', assignee_name: '李雷' }),
  makeTask({ id: 'c', title: '整理文档', status: 'done' }),
  projectTask({ id: 'd', title: '周报汇总', status: 'todo', project_id: 'p2', project_name: '移动端' }),
]
const PROJECTS = [
  { id: 'p1', name: '官网改版', color: '#FF8800' },
  { id: 'p2', name: '移动端', color: '#abc' },
]

let router: Router
let toast: { success: ReturnType<typeof vi.spyOn>; warning: ReturnType<typeof vi.spyOn>; error: ReturnType<typeof vi.spyOn> }

beforeEach(() => {
  for (const fn of Object.values(services)) fn.mockReset()
  services.getTasks.mockResolvedValue(TASKS)
  services.getProjects.mockResolvedValue(PROJECTS)
  dragEngine.suppress = false
  toast = {
    success: vi.spyOn(ElMessage, 'success').mockImplementation(() => ({ close() {} }) as never),
    warning: vi.spyOn(ElMessage, 'warning').mockImplementation(() => ({ close() {} }) as never),
    error: vi.spyOn(ElMessage, 'error').mockImplementation(() => ({ close() {} }) as never),
  }
})
afterEach(() => {
  vi.restoreAllMocks()
  document.body.innerHTML = ''
})

async function openPage(path = '/todos'): Promise<VueWrapper> {
  router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/todos', name: 'TodoCenter', component: TodoCenter },
      { path: '/elsewhere', name: 'Elsewhere', component: { template: '<div />' } },
    ],
  })
  await router.push(path)
  await router.isReady()
  const wrapper = mount(TodoCenter, { global: { plugins: [router] } })
  await flushPromises()
  return wrapper
}

const columnTitles = (wrapper: VueWrapper, index: number) =>
  wrapper.findAll('.todo-column')[index].findAll('.task-card__title').map((title) => title.text())
const searchBox = (wrapper: VueWrapper) => wrapper.find('.todo-search input')
const chipTexts = (wrapper: VueWrapper, selector: string) => wrapper.findAll(selector).map((chip) => chip.text().replace(/\s+/g, ''))

describe('board and figures', () => {
  it('splits the tasks into the three columns with their counts and empty texts', async () => {
    services.getTasks.mockResolvedValue(TASKS.filter((task) => task.status !== 'done'))
    const wrapper = await openPage()
    expect(columnTitles(wrapper, 0)).toEqual(['写周报', '周报汇总'])
    expect(columnTitles(wrapper, 1)).toEqual(['首页设计'])
    expect(wrapper.findAll('.todo-column__count').map((c) => c.text())).toEqual(['2', '1', '0'])
    expect(wrapper.findAll('.todo-column')[2].find('.todo-column__empty').text()).toBe('当前筛选下没有已完成任务')
    expect(wrapper.find('[data-drop-status="in_progress"]').exists()).toBe(true)
  })

  it('keeps source counts and summary chips while the search changes the subtitle and columns', async () => {
    const wrapper = await openPage()
    const before = [chipTexts(wrapper, '.todo-filter'), chipTexts(wrapper, '.todo-summary')]
    expect(before).toEqual([
      ['全部4', '日常2', '项目2'],
      ['日常1', '项目2'],
    ])
    expect(wrapper.find('.todo-panel__subtitle').text()).toBe('当前显示 4 项，未完成 3 项')

    await searchBox(wrapper).setValue('周报')
    await flushPromises()
    expect([chipTexts(wrapper, '.todo-filter'), chipTexts(wrapper, '.todo-summary')]).toEqual(before)
    expect(wrapper.find('.todo-panel__subtitle').text()).toBe('当前显示 2 项，未完成 2 项')
    expect(wrapper.findAll('.todo-column__count').map((c) => c.text())).toEqual(['2', '0', '0'])

    await wrapper.findAll('.todo-filter')[2].trigger('click')
    expect(columnTitles(wrapper, 0)).toEqual(['周报汇总'])
  })

  it('reports a failed load and keeps what it showed', async () => {
    const wrapper = await openPage()
    services.deleteTask.mockResolvedValue(undefined)
    services.getTasks.mockRejectedValueOnce(new Error(''))
    await wrapper.findAll('.task-card')[0].trigger('click')
    await buttonByText(wrapper, '删除').trigger('click')
    await flushPromises()
    expect(toast.error).toHaveBeenCalledWith('加载待办失败')
    expect(columnTitles(wrapper, 0)).toEqual(['写周报', '周报汇总'])
  })
})

describe('search in the address', () => {
  it('opens with the keyword, follows later keywords and removes it when the box is cleared', async () => {
    const wrapper = await openPage('/todos?keyword=周报')
    expect((searchBox(wrapper).element as HTMLInputElement).value).toBe('周报')
    expect(columnTitles(wrapper, 0)).toEqual(['写周报', '周报汇总'])
    expect(columnTitles(wrapper, 1)).toEqual([])

    await router.replace('/todos?keyword=首页')
    await flushPromises()
    expect((searchBox(wrapper).element as HTMLInputElement).value).toBe('首页')

    const push = vi.spyOn(router, 'push')
    await searchBox(wrapper).setValue('')
    await keywordRouteSettled()
    expect(router.currentRoute.value.query).toEqual({})
    expect(push).not.toHaveBeenCalled()
  })

  it('writes the trimmed text and ignores a trailing space', async () => {
    const wrapper = await openPage('/todos?tab=x')
    const replace = vi.spyOn(router, 'replace')
    await searchBox(wrapper).setValue('周报')
    await keywordRouteSettled()
    expect(router.currentRoute.value.query).toEqual({ tab: 'x', keyword: '周报' })
    await searchBox(wrapper).setValue('周报 ')
    await keywordRouteSettled()
    expect(replace).toHaveBeenCalledTimes(1)
  })

  it('ignores the keyword of another page it is leaving for', async () => {
    const wrapper = await openPage('/todos?keyword=周报')
    await router.push('/elsewhere?keyword=便签')
    await flushPromises()
    expect(router.currentRoute.value.query).toEqual({ keyword: '便签' })
    expect((searchBox(wrapper).element as HTMLInputElement).value).toBe('周报')
  })
})

describe('status changes by drop', () => {
  it('updates the status, reloads and then confirms', async () => {
    const wrapper = await openPage()
    services.updateTask.mockResolvedValue({ ...TASKS[0], status: 'in_progress' })
    services.getTasks.mockResolvedValue([{ ...TASKS[0], status: 'in_progress' }])
    dragEngine.onDropTask!(TASKS[0], 'in_progress')
    await flushPromises()
    expect(services.updateTask).toHaveBeenCalledWith('a', { status: 'in_progress' })
    expect(services.getTasks).toHaveBeenCalledTimes(2)
    expect(toast.success).toHaveBeenCalledWith('状态已更新')
    expect(columnTitles(wrapper, 1)).toEqual(['写周报'])
  })

  it('keeps the card in its column when the change fails', async () => {
    const wrapper = await openPage()
    services.updateTask.mockRejectedValue(new Error(''))
    dragEngine.onDropTask!(TASKS[0], 'done')
    await flushPromises()
    expect(toast.error).toHaveBeenCalledWith('更新状态失败')
    expect(toast.success).not.toHaveBeenCalled()
    expect(columnTitles(wrapper, 0)).toContain('写周报')
  })

  it('shows the newest reload when an older one answers after it', async () => {
    let answerFirstLoad!: (tasks: Task[]) => void
    services.getTasks.mockReturnValueOnce(new Promise((resolve) => (answerFirstLoad = resolve)))
    const wrapper = await openPage()
    services.updateTask.mockResolvedValue({ ...TASKS[0], status: 'done' })
    services.getTasks.mockResolvedValue([{ ...TASKS[0], status: 'done' }])
    dragEngine.onDropTask!(TASKS[0], 'done')
    await flushPromises()
    expect(columnTitles(wrapper, 2)).toEqual(['写周报'])

    answerFirstLoad(TASKS)
    await flushPromises()
    expect(columnTitles(wrapper, 2)).toEqual(['写周报'])
    expect(columnTitles(wrapper, 0)).toEqual([])
  })

  it('ignores the click that ends a drag', async () => {
    const wrapper = await openPage()
    dragEngine.suppress = true
    await wrapper.find('.task-card').trigger('click')
    await flushPromises()
    expect(wrapper.find('.task-detail').exists()).toBe(false)
  })
})

describe('from the keyboard', () => {
  it('opens a card with Enter even right after a drag, and moves it from the detail', async () => {
    const wrapper = await openPage()
    dragEngine.suppress = true
    await wrapper.findAll('.task-card')[0].trigger('keydown', { key: 'Enter' })
    await flushPromises()
    expect(wrapper.find('.task-detail__title').text()).toBe('写周报')

    services.updateTask.mockResolvedValue({ ...TASKS[0], status: 'in_progress' })
    services.getTasks.mockResolvedValue([{ ...TASKS[0], status: 'in_progress' }, ...TASKS.slice(1)])
    wrapper.findComponent(TaskDetailDialog).vm.$emit('statusChange', TASKS[0], 'in_progress')
    await flushPromises()
    expect(services.updateTask).toHaveBeenCalledWith('a', { status: 'in_progress' })
    expect(toast.success).toHaveBeenCalledWith('状态已更新')
    expect(wrapper.findComponent(TaskDetailDialog).props('task')).toMatchObject({ id: 'a', status: 'in_progress' })
  })
})

describe('creating', () => {
  const form = (overrides: Partial<TaskCreateForm>): TaskCreateForm => ({
    scope: 'personal',
    projectId: '',
    title: '新任务',
    description: '',
    priority: 'medium',
    dueDate: new Date(Date.UTC(2024, 4, 6, 1, 0)),
    status: 'todo',
    ...overrides,
  })

  it('seeds the dialog with the project type when the filter is on projects', async () => {
    const wrapper = await openPage()
    await wrapper.findAll('.todo-filter')[2].trigger('click')
    await buttonByText(wrapper, '新建待办').trigger('click')
    const seed = wrapper.findComponent(CreateTaskDialog).props('initialForm')
    expect(seed).toMatchObject({ scope: 'project', projectId: '', priority: 'medium', status: 'todo', title: '' })
    expect(seed.dueDate!.getSeconds()).toBe(0)
    expect(wrapper.findComponent(CreateTaskDialog).props('modelValue')).toBe(true)
  })

  it.each([
    ['a blank title', { title: '  ' }, '请输入任务标题'],
    ['a project task without a project', { scope: 'project' as const }, '请选择所属项目'],
    ['a finished task without a date', { status: 'done' as const, dueDate: null }, '请选择完成时间'],
  ])('warns about %s and sends nothing', async (_name, overrides, warning) => {
    const wrapper = await openPage()
    await buttonByText(wrapper, '新建待办').trigger('click')
    wrapper.findComponent(CreateTaskDialog).vm.$emit('submit', form(overrides))
    await flushPromises()
    expect(toast.warning).toHaveBeenCalledWith(warning)
    expect(services.createTask).not.toHaveBeenCalled()
    expect(wrapper.findComponent(CreateTaskDialog).props('modelValue')).toBe(true)
  })

  it('creates, confirms, closes and reloads', async () => {
    const wrapper = await openPage()
    services.createTask.mockResolvedValue(TASKS[0])
    await buttonByText(wrapper, '新建待办').trigger('click')
    wrapper.findComponent(CreateTaskDialog).vm.$emit('submit', form({ scope: 'project', projectId: 'p1' }))
    await flushPromises()
    expect(services.createTask).toHaveBeenCalledWith({
      title: '新任务',
      description: '',
      priority: 'medium',
      status: 'todo',
      projectId: 'p1',
      dueDate: '2024-05-06T01:00:00.000Z',
    })
    expect(toast.success).toHaveBeenCalledWith('待办创建成功')
    expect(wrapper.findComponent(CreateTaskDialog).props('modelValue')).toBe(false)
    expect(services.getTasks).toHaveBeenCalledTimes(2)
  })

  it('keeps the dialog open when creating fails', async () => {
    const wrapper = await openPage()
    services.createTask.mockRejectedValue(new Error('标题过长'))
    await buttonByText(wrapper, '新建待办').trigger('click')
    wrapper.findComponent(CreateTaskDialog).vm.$emit('submit', form({}))
    await flushPromises()
    expect(toast.error).toHaveBeenCalledWith('标题过长')
    expect(wrapper.findComponent(CreateTaskDialog).props('modelValue')).toBe(true)
    expect(wrapper.findComponent(CreateTaskDialog).props('loading')).toBe(false)
  })
})

describe('detail, edit and delete', () => {
  async function openDetail(wrapper: VueWrapper, index: number) {
    await wrapper.findAll('.task-card')[index].trigger('click')
    await flushPromises()
  }

  it('colours the detail header by the task source and project', async () => {
    const wrapper = await openPage()
    await openDetail(wrapper, 0)
    expect(wrapper.find('.task-detail__header').attributes('style')).toContain('--header-title-color')
    expect(wrapper.find('.task-detail__title').text()).toBe('写周报')
  })

  it('edits from the detail dialog and reopens the reloaded task', async () => {
    const wrapper = await openPage()
    await openDetail(wrapper, 1)
    await buttonByText(wrapper, '编辑').trigger('click')
    await flushPromises()
    const edit = wrapper.findComponent(EditTaskDialog)
    expect(edit.props('modelValue')).toBe(true)
    expect(edit.props('initialForm')).toEqual({
      id: 'd', title: '周报汇总', description: '', status: 'todo', priority: 'medium', dueDate: null,
    })
    expect(edit.props('defaultDate')!.getSeconds()).toBe(0)

    const renamed = { ...TASKS[3], title: '月报汇总' }
    services.updateTask.mockResolvedValue(renamed)
    services.getTasks.mockResolvedValue([TASKS[0], renamed])
    const submitted: TaskEditForm = { ...edit.props('initialForm'), title: '月报汇总' }
    edit.vm.$emit('submit', submitted)
    await flushPromises()
    expect(services.updateTask).toHaveBeenCalledWith('d', {
      title: '月报汇总', description: '', status: 'todo', priority: 'medium', dueDate: null,
    })
    expect(toast.success).toHaveBeenCalledWith('待办更新成功')
    expect(edit.props('modelValue')).toBe(false)
    expect(wrapper.find('.task-detail__title').text()).toBe('月报汇总')
  })

  it.each([
    ['no id', { id: '' }, '缺少待办信息'],
    ['a blank title', { title: ' ' }, '请输入任务标题'],
  ])('warns about %s when saving', async (_name, overrides, warning) => {
    const wrapper = await openPage()
    const base: TaskEditForm = { id: 'a', title: 'x', description: '', status: 'todo', priority: 'low', dueDate: null }
    wrapper.findComponent(EditTaskDialog).vm.$emit('submit', { ...base, ...overrides })
    await flushPromises()
    expect(toast.warning).toHaveBeenCalledWith(warning)
    expect(services.updateTask).not.toHaveBeenCalled()
  })

  it('deletes without asking, closes the detail and reloads', async () => {
    const wrapper = await openPage()
    await openDetail(wrapper, 0)
    services.deleteTask.mockResolvedValue(undefined)
    await buttonByText(wrapper, '删除').trigger('click')
    await flushPromises()
    expect(services.deleteTask).toHaveBeenCalledWith('a')
    expect(toast.success).toHaveBeenCalledWith('待办已删除')
    expect(wrapper.find('.task-detail').exists()).toBe(false)
    expect(services.getTasks).toHaveBeenCalledTimes(2)
  })

  it('reports a failed delete and keeps the detail open', async () => {
    const wrapper = await openPage()
    await openDetail(wrapper, 0)
    services.deleteTask.mockRejectedValue(new Error(''))
    await buttonByText(wrapper, '删除').trigger('click')
    await flushPromises()
    expect(toast.error).toHaveBeenCalledWith('删除待办失败')
    expect(wrapper.find('.task-detail').exists()).toBe(true)
  })
})

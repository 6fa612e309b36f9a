import { describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import type { Component } from 'vue'
import { ElDatePicker, ElFormItem } from 'element-plus'
import CreateTaskDialog from './CreateTaskDialog.vue'
import EditTaskDialog from './EditTaskDialog.vue'
import TaskDetailDialog from './TaskDetailDialog.vue'
import type { TaskCreateForm, TaskEditForm } from './models'
import { makeTask, projectTask } from './testTasks'
import { buttonByText } from '@/core/testing'

// Mounting the component kit is slow on a busy machine; this is no speed check.
vi.setConfig({ testTimeout: 30_000 })

const projects = [
  { id: 'p1', name: '官网改版' },
  { id: 'p2', name: '移动端' },
]

function createForm(overrides: Partial<TaskCreateForm> = {}): TaskCreateForm {
  return {
    scope: 'personal',
    projectId: '',
    title: '',
    description: '',
    priority: 'medium',
    dueDate: new Date(2024, 4, 6, 9, 30),
    status: 'todo',
    ...overrides,
  }
}

// The dialogs render their body once the opening has been processed.
async function open(component: Component, props: Record<string, unknown>): Promise<VueWrapper> {
  const wrapper = mount(component, { props: { modelValue: true, ...props } })
  await flushPromises()
  return wrapper
}

const labels = (wrapper: VueWrapper) => wrapper.findAllComponents(ElFormItem).map((item) => item.props('label'))

describe('CreateTaskDialog', () => {
  it.each([
    ['todo', '新建待办', '创建', '截止时间', '选择截止时间'],
    [undefined, '新建待办', '创建', '截止时间', '选择截止时间'],
    ['done', '补记已完成任务', '补记完成', '完成时间', '选择完成时间'],
  ] as const)('mode %s', async (status, title, submit, dateLabel, placeholder) => {
    const wrapper = await open(CreateTaskDialog, { initialForm: createForm({ status }), projects })
    expect(wrapper.find('.el-dialog__title').text()).toBe(title)
    expect(buttonByText(wrapper, submit).exists()).toBe(true)
    expect(labels(wrapper)).toEqual(['待办类型', '任务标题', '任务描述', '优先级', dateLabel])
    expect(wrapper.findComponent(ElDatePicker).props('placeholder')).toBe(placeholder)
  })

  it('submits a copy as typed, without validating, with a new date object', async () => {
    const initialForm = createForm()
    const wrapper = await open(CreateTaskDialog, { initialForm, projects })
    await wrapper.find('input[placeholder="请输入任务标题"]').setValue('   ')
    await buttonByText(wrapper, '创建').trigger('click')
    const [submitted] = wrapper.emitted('submit')![0] as [TaskCreateForm]
    expect(submitted).toMatchObject({ scope: 'personal', title: '   ', status: 'todo' })
    expect(submitted.dueDate).toEqual(initialForm.dueDate)
    expect(submitted.dueDate).not.toBe(initialForm.dueDate)
  })

  it('shows the project field only for project tasks and keeps the chosen project when switched back', async () => {
    const wrapper = await open(CreateTaskDialog, { initialForm: createForm({ scope: 'project', projectId: 'p2' }), projects })
    expect(labels(wrapper)).toContain('所属项目')
    await wrapper.find('input[type="radio"][value="personal"]').setValue(true)
    expect(labels(wrapper)).not.toContain('所属项目')
    await buttonByText(wrapper, '创建').trigger('click')
    expect(wrapper.emitted('submit')![0][0]).toMatchObject({ scope: 'personal', projectId: 'p2' })
  })

  it('replaces what was typed when the seed changes while open, and reseeds on every opening', async () => {
    const wrapper = await open(CreateTaskDialog, { initialForm: createForm(), projects })
    const title = () => wrapper.find('input[placeholder="请输入任务标题"]')
    await title().setValue('我输入的')
    await wrapper.setProps({ initialForm: createForm({ title: '新种子' }) })
    expect((title().element as HTMLInputElement).value).toBe('新种子')

    await title().setValue('又改了')
    await wrapper.setProps({ modelValue: false })
    await wrapper.setProps({ modelValue: true })
    expect((title().element as HTMLInputElement).value).toBe('新种子')
  })

  it('closes on "取消"', async () => {
    const wrapper = await open(CreateTaskDialog, { initialForm: createForm(), projects })
    await buttonByText(wrapper, '取消').trigger('click')
    expect(wrapper.emitted('update:modelValue')![0]).toEqual([false])
  })
})

describe('EditTaskDialog', () => {
  const initialForm: TaskEditForm = {
    id: 't1',
    title: '周报',
    description: '',
    status: 'in_progress',
    priority: 'high',
    dueDate: new Date(2024, 4, 6, 18, 0),
  }

  it('submits a cleared date as null', async () => {
    const wrapper = await open(EditTaskDialog, { initialForm })
    expect(wrapper.find('.el-dialog__title').text()).toBe('编辑待办')
    expect(labels(wrapper)).toEqual(['任务标题', '任务描述', '任务状态', '优先级', '截止时间'])
    wrapper.findComponent(ElDatePicker).vm.$emit('update:modelValue', null)
    await buttonByText(wrapper, '保存').trigger('click')
    expect(wrapper.emitted('submit')![0][0]).toEqual({ ...initialForm, dueDate: null })
    expect(initialForm.dueDate).not.toBeNull()
  })
})

describe('task form dialogs from the keyboard', () => {
  const editForm: TaskEditForm = { id: 't1', title: '周报', description: '', status: 'todo', priority: 'low', dueDate: null }
  const cases = [
    ['CreateTaskDialog', CreateTaskDialog, { initialForm: createForm(), projects }],
    ['EditTaskDialog', EditTaskDialog, { initialForm: editForm }],
  ] as const

  it.each(cases)('%s submits with Enter in the title and not from the description', async (_name, component, props) => {
    const wrapper = await open(component, props)
    await wrapper.find('textarea').trigger('keydown', { key: 'Enter' })
    expect(wrapper.emitted('submit')).toBeUndefined()
    await wrapper.find('input[placeholder="请输入任务标题"]').setValue('新标题')
    await wrapper.find('input[placeholder="请输入任务标题"]').trigger('keydown', { key: 'Enter' })
    expect(wrapper.emitted('submit')![0][0]).toMatchObject({ title: '新标题' })
  })

  it.each(cases)('%s limits the title to 200 characters with a counter', async (_name, component, props) => {
    const wrapper = await open(component, props)
    const title = wrapper.find('input[placeholder="请输入任务标题"]')
    expect(title.attributes('maxlength')).toBe('200')
    await title.setValue('字'.repeat(200))
    expect(wrapper.find('.el-input__count').text()).toBe('200 / 200')
  })

  it.each(cases)('%s puts the focus in the title once open', async (_name, component, props) => {
    const wrapper = mount(component, {
      props: { modelValue: false, ...props },
      attachTo: document.body,
      global: { stubs: { transition: false } },
    })
    await wrapper.setProps({ modelValue: true })
    await vi.waitFor(() => expect(document.activeElement?.getAttribute('placeholder')).toBe('请输入任务标题'), {
      timeout: 10_000,
    })
    wrapper.unmount()
  })
})

describe('TaskDetailDialog', () => {
  it('offers the status change when its owner takes it, and reports only a new status', async () => {
    const task = makeTask({ id: 't1', status: 'todo' })
    expect((await open(TaskDetailDialog, { task })).find('.task-detail__status').exists()).toBe(false)
    const wrapper = await open(TaskDetailDialog, { task, statusChangeable: true })
    const select = wrapper.findComponent({ name: 'ElSelect' })
    expect(select.attributes('aria-label') ?? select.find('input').attributes('aria-label')).toBe('任务状态')
    select.vm.$emit('update:modelValue', 'todo')
    select.vm.$emit('update:modelValue', 'done')
    expect(wrapper.emitted('statusChange')).toEqual([[task, 'done']])
  })

  it('shows only its footer, with edit and delete disabled, without a task', async () => {
    const wrapper = await open(TaskDetailDialog, { task: null })
    expect(wrapper.find('.task-detail').exists()).toBe(false)
    expect(buttonByText(wrapper, '编辑').attributes('disabled')).toBeDefined()
    expect(buttonByText(wrapper, '删除').attributes('disabled')).toBeDefined()
    expect(buttonByText(wrapper, '关闭').attributes('disabled')).toBeUndefined()
  })

  it('shows a done task past its due time without the overdue pill', async () => {
    const task = makeTask({ id: 't1', status: 'done', due_date: '2020-01-01T00:00:00.000Z' })
    const wrapper = await open(TaskDetailDialog, { task })
    expect(wrapper.find('.task-detail__pill').text()).toBe('有截止时间')
  })

  it('shows the facts of an overdue project task and emits edit and delete', async () => {
    const task = projectTask({
      id: 't9',
      title: '首页设计',
      status: 'in_progress',
      priority: 'high',
      due_date: '2020-01-01T00:00:00.000Z',
      creator_name: '韩梅梅',
    })
    const style = { background: 'linear-gradient(135deg, #6489FF 0%, #4366D7 100%)' }
    const wrapper = await open(TaskDetailDialog, { task, headerStyle: style })
    expect(wrapper.find('.task-detail__header').attributes('style')).toContain('linear-gradient')
    expect(wrapper.find('.task-detail__title').text()).toBe('首页设计')
    expect(wrapper.find('.task-detail__source').text()).toBe('官网改版')
    expect(wrapper.find('.task-detail__pill').text()).toBe('已逾期')
    expect(wrapper.find('.task-detail__badges').text()).toContain('高')
    expect(wrapper.find('.task-detail__badges').text()).toContain('进行中')
    expect(wrapper.find('.task-detail__section p').text()).toBe('暂无描述')
    const facts = wrapper.findAll('.task-detail__fact').map((fact) => fact.text())
    expect(facts).toEqual([
      '来源官网改版',
      '处理人韩梅梅',
      `截止时间${new Date('2020-01-01T00:00:00.000Z').toLocaleString('zh-CN', { hourCycle: 'h23' })}`,
      `创建时间${new Date(task.created_at).toLocaleString('zh-CN', { hourCycle: 'h23' })}`,
    ])
    await buttonByText(wrapper, '编辑').trigger('click')
    await buttonByText(wrapper, '删除').trigger('click')
    expect(wrapper.emitted('edit')![0]).toEqual([task])
    expect(wrapper.emitted('delete')![0]).toEqual(['t9'])
  })

  it('names nobody as "未指定" and no due date as "未设置"', async () => {
    const wrapper = await open(TaskDetailDialog, { task: makeTask({ id: '1' }) })
    const facts = wrapper.findAll('.task-detail__fact-value').map((fact) => fact.text())
    expect(facts.slice(0, 3)).toEqual(['日常待办', '未指定', '未设置'])
    expect(wrapper.find('.task-detail__pill').exists()).toBe(false)
  })
})

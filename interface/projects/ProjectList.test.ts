import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createMemoryHistory, createRouter, type Router } from 'vue-router'
import { ElMessage, ElMessageBox } from 'element-plus'
import { buttonByText, keywordRouteSettled, stubIntersectionObserver } from '@/core/testing'
import { makeProject } from './testProjects'
import type { ProjectForm } from './projectForm'

vi.setConfig({ testTimeout: 30_000 })

const services = vi.hoisted(() => ({
  getProjects: vi.fn(),
  createProject: vi.fn(),
  updateProject: vi.fn(),
  deleteProject: vi.fn(),
}))
vi.mock('./projectService', () => ({ projectService: services }))

import ProjectList from './ProjectList.vue'
import ProjectFormDialog from './ProjectFormDialog.vue'

const PROJECTS = [
  makeProject({ id: 'a', name: 'Website 改版', description: '首页' }),
  makeProject({ id: 'b', name: '移动端', status: 'archived' }),
  makeProject({ id: 'c', name: '数据平台', description: 'WEBSITE 报表' }),
]

let router: Router
const scrolling = stubIntersectionObserver()

beforeEach(() => {
  for (const fn of Object.values(services)) fn.mockReset()
  services.getProjects.mockResolvedValue(PROJECTS)
  vi.spyOn(ElMessage, 'success').mockImplementation((() => {}) as never)
  vi.spyOn(ElMessage, 'error').mockImplementation((() => {}) as never)
})
afterEach(() => {
  vi.restoreAllMocks()
  document.body.innerHTML = ''
})

async function openList(path = '/projects'): Promise<VueWrapper> {
  router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/projects', name: 'ProjectList', component: ProjectList },
      { path: '/projects/:id', name: 'ProjectDetail', component: { template: '<div />' } },
    ],
  })
  await router.push(path)
  await router.isReady()
  const wrapper = mount(ProjectList, { global: { plugins: [router] }, attachTo: document.body })
  await flushPromises()
  return wrapper
}

const names = (wrapper: VueWrapper) => wrapper.findAll('.project-card__name').map((name) => name.text())

describe('filtering', () => {
  it('takes the keyword from the route, filters in the client and writes it back', async () => {
    const wrapper = await openList('/projects?keyword=website')
    expect(services.getProjects).toHaveBeenCalledWith(undefined)
    expect(names(wrapper)).toEqual(['Website 改版', '数据平台'])

    await wrapper.find('.project-list__search input').setValue('移动')
    await flushPromises()
    expect(names(wrapper)).toEqual(['移动端'])
    await keywordRouteSettled()
    expect(router.currentRoute.value.query.keyword).toBe('移动')

    await router.replace('/projects?keyword=' + encodeURIComponent('不存在'))
    await flushPromises()
    expect(names(wrapper)).toEqual([])
    expect(wrapper.text()).toContain('没有符合关键词的项目')
  })

  it('asks the service for the chosen status and shows its empty state', async () => {
    const wrapper = await openList()
    services.getProjects.mockResolvedValue([])
    await wrapper.findAll('.el-segmented__item')[2].trigger('click')
    await flushPromises()
    expect(services.getProjects).toHaveBeenLastCalledWith({ status: 'archived' })
    expect(wrapper.text()).toContain('暂无项目')
    expect(buttonByText(wrapper, '创建第一个项目').exists()).toBe(true)
  })
})

describe('actions', () => {
  it('opens the create form with fresh defaults each time and reloads after creating', async () => {
    const wrapper = await openList()
    await buttonByText(wrapper, '新建项目').trigger('click')
    const dialog = wrapper.findComponent(ProjectFormDialog)
    expect(dialog.props('title')).toBe('新建项目')
    expect(dialog.props('submitText')).toBe('创建')
    expect(dialog.props('showStatus')).toBe(false)
    const initial = dialog.props('initialForm') as ProjectForm
    expect(initial.name).toBe('')
    expect(initial.planStartDate?.getHours()).toBe(0)

    services.createProject.mockResolvedValue(PROJECTS[0])
    dialog.vm.$emit('submit', { ...initial, name: '新项目', status: 'archived' })
    await flushPromises()
    expect(services.createProject).toHaveBeenCalledWith(expect.not.objectContaining({ status: expect.anything() }))
    expect(ElMessage.success).toHaveBeenCalledWith('项目创建成功')
    expect(dialog.props('modelValue')).toBe(false)
    expect(services.getProjects).toHaveBeenCalledTimes(2)
  })

  it('archives with the status alone and keeps the form open after a failed edit', async () => {
    const wrapper = await openList()
    services.updateProject.mockResolvedValue(PROJECTS[0])
    wrapper.findAllComponents({ name: 'ProjectListCard' })[0].vm.$emit('command', 'archive')
    await flushPromises()
    expect(services.updateProject).toHaveBeenCalledWith('a', { status: 'archived' })
    expect(ElMessage.success).toHaveBeenCalledWith('项目已归档')

    services.updateProject.mockRejectedValue(new Error('只有项目所有者或管理员可以执行此操作'))
    wrapper.findAllComponents({ name: 'ProjectListCard' })[1].vm.$emit('command', 'edit')
    await flushPromises()
    const dialog = wrapper.findComponent(ProjectFormDialog)
    expect(dialog.props('title')).toBe('编辑项目')
    dialog.vm.$emit('submit', dialog.props('initialForm'))
    await flushPromises()
    expect(services.updateProject).toHaveBeenLastCalledWith('b', expect.not.objectContaining({ status: 'archived' }))
    expect(ElMessage.error).toHaveBeenCalledWith('只有项目所有者或管理员可以执行此操作')
    expect(dialog.props('modelValue')).toBe(true)
  })

  it('deletes only after the confirmation, and a dismissed one is no error', async () => {
    const wrapper = await openList()
    const confirm = vi.spyOn(ElMessageBox, 'confirm').mockRejectedValueOnce('cancel')
    wrapper.findAllComponents({ name: 'ProjectListCard' })[0].vm.$emit('command', 'delete')
    await flushPromises()
    expect(services.deleteProject).not.toHaveBeenCalled()
    expect(ElMessage.error).not.toHaveBeenCalled()

    confirm.mockResolvedValueOnce('confirm' as never)
    services.deleteProject.mockResolvedValue(undefined)
    wrapper.findAllComponents({ name: 'ProjectListCard' })[0].vm.$emit('command', 'delete')
    await flushPromises()
    expect(confirm).toHaveBeenLastCalledWith('确定要删除项目"Website 改版"吗？此操作不可恢复。', '删除确认', expect.anything())
    expect(services.deleteProject).toHaveBeenCalledWith('a')
    expect(ElMessage.success).toHaveBeenCalledWith('项目已删除')
  })

  it('opens a project on a card click', async () => {
    const wrapper = await openList()
    await wrapper.findAll('.project-card')[1].trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/projects/b')
  })
})

describe('a long list', () => {
  const many = Array.from({ length: 30 }, (_, i) =>
    makeProject({ id: `p${i}`, name: i % 2 ? `平台 ${i}` : `官网 ${i}` }),
  )

  it('renders a page of cards at a time as the list is scrolled, and the first page again for a new keyword', async () => {
    services.getProjects.mockResolvedValue(many)
    const wrapper = await openList()
    expect(names(wrapper)).toEqual(many.slice(0, 12).map((project) => project.name))
    await scrolling.reachEnd()
    expect(wrapper.findAll('.project-card')).toHaveLength(24)
    await scrolling.reachEnd()
    expect(wrapper.findAll('.project-card')).toHaveLength(30)
    expect(wrapper.find('.project-list__more').exists()).toBe(false)

    await wrapper.find('.project-list__search input').setValue('官网')
    await flushPromises()
    expect(names(wrapper)).toEqual(many.filter((_, i) => i % 2 === 0).slice(0, 12).map((project) => project.name))
    await scrolling.reachEnd()
    expect(wrapper.findAll('.project-card')).toHaveLength(15)
  })

  it('acts on the project a card shows once a new keyword has filled the cards again', async () => {
    services.getProjects.mockResolvedValue(many)
    services.updateProject.mockResolvedValue(many[1])
    const wrapper = await openList()
    await wrapper.find('.project-list__search input').setValue('平台')
    await flushPromises()
    wrapper.findAllComponents({ name: 'ProjectListCard' })[0].vm.$emit('command', 'archive')
    await flushPromises()
    expect(services.updateProject).toHaveBeenCalledWith('p1', { status: 'archived' })
    await wrapper.findAll('.project-card')[1].trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/projects/p3')
  })
})

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createMemoryHistory, createRouter } from 'vue-router'
import { ElMessage } from 'element-plus'
import { buttonByText } from '@/core/testing'
import { makeMember } from './testProjects'

vi.setConfig({ testTimeout: 30_000 })

const services = vi.hoisted(() => ({
  getProjectMembers: vi.fn(),
  addProjectMember: vi.fn(),
  removeProjectMember: vi.fn(),
}))
vi.mock('./projectService', () => ({ projectService: services }))

import ProjectMembers from './ProjectMembers.vue'

const MEMBERS = [
  makeMember({ user_id: 'u1', role: 'owner', nickname: 'Alice' }),
  makeMember({ user_id: 'u2', role: 'editor', nickname: '李雷' }),
]

beforeEach(() => {
  for (const fn of Object.values(services)) fn.mockReset()
  services.getProjectMembers.mockResolvedValue(MEMBERS)
  vi.spyOn(ElMessage, 'success').mockImplementation((() => {}) as never)
  vi.spyOn(ElMessage, 'warning').mockImplementation((() => {}) as never)
  vi.spyOn(ElMessage, 'error').mockImplementation((() => {}) as never)
})
afterEach(() => {
  vi.restoreAllMocks()
  document.body.innerHTML = ''
})

async function mountTab(path = '/projects/p1'): Promise<VueWrapper> {
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [{ path: '/projects/:id', name: 'ProjectDetail', component: { template: '<div />' } }],
  })
  await router.push(path)
  await router.isReady()
  const wrapper = mount(ProjectMembers, { props: { projectId: 'p1' }, global: { plugins: [router] }, attachTo: document.body })
  await flushPromises()
  return wrapper
}

const removeButtons = () => [...document.querySelectorAll('button')].filter((b) => b.textContent?.trim() === '移除')

describe('ProjectMembers', () => {
  it('offers "移除" on every row but the owner and counts all members while a keyword hides some', async () => {
    const wrapper = await mountTab('/projects/p1?keyword=owner')
    expect(wrapper.find('.project-members__heading').text()).toBe('项目成员 (2)')
    expect(wrapper.text()).toContain('Alice')
    expect(wrapper.text()).not.toContain('李雷')
    expect(removeButtons()).toHaveLength(0)

    await wrapper.find('.project-members__search input').setValue('')
    await flushPromises()
    expect(removeButtons()).toHaveLength(1)
  })

  it('warns on an empty user id and sends blanks as typed', async () => {
    const wrapper = await mountTab()
    await buttonByText(wrapper, '添加成员').trigger('click')
    await flushPromises()
    const dialog = wrapper.findComponent({ name: 'ElDialog' })
    await buttonByText(dialog, '添加').trigger('click')
    expect(ElMessage.warning).toHaveBeenCalledWith('请输入用户ID')
    expect(services.addProjectMember).not.toHaveBeenCalled()

    const input = document.querySelector<HTMLInputElement>('input[placeholder="请输入用户ID"]')!
    input.value = '  '
    input.dispatchEvent(new Event('input'))
    services.addProjectMember.mockRejectedValue(new Error('用户不存在'))
    await buttonByText(dialog, '添加').trigger('click')
    await flushPromises()
    expect(services.addProjectMember).toHaveBeenCalledWith('p1', '  ', 'viewer')
    expect(ElMessage.error).toHaveBeenCalledWith('用户不存在')
  })
})

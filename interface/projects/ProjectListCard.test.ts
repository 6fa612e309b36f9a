import { describe, expect, it } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { resetViewBetweenTests } from '@/core/testing'
import { makeProject } from './testProjects'
import ProjectListCard from './ProjectListCard.vue'

resetViewBetweenTests()

const mountCard = (project = makeProject({ id: 'a', name: '官网改版' })) =>
  mount(ProjectListCard, { props: { project }, attachTo: document.body })

const menuItems = () =>
  [...document.querySelectorAll<HTMLElement>('.el-dropdown-menu__item')].map((item) => item.textContent?.trim())

describe('the card', () => {
  it('opens its project on a click and on Enter, but not from the menu button', async () => {
    const wrapper = mountCard()
    await wrapper.trigger('click')
    await wrapper.trigger('keydown', { key: 'Enter' })
    const button = wrapper.find('button[aria-label="项目操作"]')
    await button.trigger('click')
    await button.trigger('keydown', { key: 'Enter' })
    expect(wrapper.emitted('open')).toEqual([['a'], ['a']])
  })

  it('is reached by the keyboard, and so is its menu button', () => {
    const wrapper = mountCard()
    expect(wrapper.attributes('tabindex')).toBe('0')
    expect(wrapper.find('button[aria-label="项目操作"]').attributes()).toMatchObject({ type: 'button', 'aria-haspopup': 'menu' })
  })
})

describe('the menu', () => {
  it.each([
    ['an active project', 'active', ['编辑', '归档', '删除']],
    ['an archived project', 'archived', ['编辑', '取消归档', '删除']],
  ])('of %s opens from the menu button with its actions', async (_name, status, items) => {
    const wrapper = mountCard(makeProject({ id: 'a', status }))
    expect(menuItems()).toEqual([])
    await wrapper.find('button[aria-label="项目操作"]').trigger('click')
    await flushPromises()
    expect(menuItems()).toEqual(items)
    document.querySelectorAll<HTMLElement>('.el-dropdown-menu__item')[1].click()
    expect(wrapper.emitted('command')).toEqual([[status === 'active' ? 'archive' : 'unarchive']])
  })

  it('built for one project is dropped when the card shows another', async () => {
    const wrapper = mountCard()
    await wrapper.find('button[aria-label="项目操作"]').trigger('click')
    await flushPromises()
    expect(wrapper.find('.el-dropdown').exists()).toBe(true)

    await wrapper.setProps({ project: makeProject({ id: 'b', name: '移动端' }) })
    expect(wrapper.find('.el-dropdown').exists()).toBe(false)
    expect(wrapper.find('.project-card__name').text()).toBe('移动端')
    expect(wrapper.attributes('aria-label')).toBe('移动端')
  })
})

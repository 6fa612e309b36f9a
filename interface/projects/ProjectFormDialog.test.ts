import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { buttonByText } from '@/core/testing'
import { newProjectForm } from './projectForm'
import ProjectFormDialog from './ProjectFormDialog.vue'

vi.setConfig({ testTimeout: 30_000 })

afterEach(() => {
  document.body.innerHTML = ''
})

function mountDialog(props: Record<string, unknown> = {}) {
  return mount(ProjectFormDialog, {
    attachTo: document.body,
    props: {
      modelValue: true,
      title: '新建项目',
      submitText: '创建',
      initialForm: newProjectForm(new Date(2024, 4, 6)),
      loading: false,
      defaultDate: new Date(2024, 4, 6),
      ...props,
    },
  })
}

const nameInput = () => document.querySelector<HTMLInputElement>('input[placeholder="请输入项目名称"]')!

async function typeName(text: string) {
  nameInput().value = text
  nameInput().dispatchEvent(new Event('input'))
  await flushPromises()
}

describe('ProjectFormDialog', () => {
  it.each([
    ['', '请输入项目名称'],
    ['官', '项目名称长度在 2 到 100 个字符'],
    ['x'.repeat(101), '项目名称长度在 2 到 100 个字符'],
  ])('refuses the name %j with %s', async (name, message) => {
    const wrapper = mountDialog()
    await flushPromises()
    await typeName(name)
    await buttonByText(wrapper.findComponent({ name: 'ElDialog' }), '创建').trigger('click')
    await flushPromises()
    expect(wrapper.emitted('submit')).toBeUndefined()
    await vi.waitFor(() => expect(document.querySelector('.el-form-item__error')?.textContent?.trim()).toBe(message))
  })

  it('submits a copy of a valid form, end date before start included', async () => {
    const wrapper = mountDialog()
    await flushPromises()
    await typeName('官网')
    await wrapper.setProps({
      initialForm: { ...newProjectForm(new Date(2024, 4, 6)), name: '官网', planEndDate: new Date(2024, 0, 1) },
    })
    await buttonByText(wrapper.findComponent({ name: 'ElDialog' }), '创建').trigger('click')
    await flushPromises()
    const [[form]] = wrapper.emitted('submit') as [[ReturnType<typeof newProjectForm>]]
    expect(form).toMatchObject({ name: '官网', color: '#409EFF', amount: 0, planEndDate: new Date(2024, 0, 1) })
  })

  it('refills from the initial values on every opening and shows the status only when asked', async () => {
    const wrapper = mountDialog()
    await flushPromises()
    await typeName('草稿')
    expect(document.body.textContent).not.toContain('项目状态')
    await wrapper.setProps({ modelValue: false })
    await wrapper.setProps({ modelValue: true, showStatus: true })
    await flushPromises()
    expect(nameInput().value).toBe('')
    expect(document.body.textContent).toContain('项目状态')
  })
})

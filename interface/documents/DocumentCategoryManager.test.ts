import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { ElMessage } from 'element-plus'
import { buttonByText, mountWithKit, resetViewBetweenTests } from '@/core/testing'
import DocumentCategoryManager from './DocumentCategoryManager.vue'
import { documentService } from './documentService'
import type { DocumentCategory } from './models'

resetViewBetweenTests()
// Mounting kit dialogs is slow on a busy machine.
vi.setConfig({ testTimeout: 20000 })

const contracts: DocumentCategory = {
  id: 'c1',
  name: '合同',
  level: 1,
  path_label: '合同',
  children: [
    { id: 'c2', name: '采购', level: 2, path_label: '合同 / 采购', parent_id: 'c1' },
    { id: 'c3', name: '销售', level: 2, path_label: '合同 / 销售', parent_id: 'c1' },
  ],
}
const invoices: DocumentCategory = { id: 'c4', name: '发票', level: 1, path_label: '发票' }

async function openManager(props: Record<string, unknown> = {}) {
  vi.spyOn(ElMessage, 'warning').mockImplementation((() => {}) as never)
  const { wrapper } = await mountWithKit(DocumentCategoryManager, { props: { modelValue: true, ...props } })
  await flushPromises()
  return { wrapper, dialog: wrapper.findComponent({ name: 'ElDialog' }) }
}

async function clickNode(name: string) {
  const node = [...document.querySelectorAll<HTMLElement>('.el-tree-node__content')].find((el) =>
    el.querySelector('strong')?.textContent === name,
  )!
  node.click()
  await flushPromises()
}

function nameInput() {
  return document.querySelector<HTMLInputElement>('input[placeholder="请输入分类名称"]')!
}

describe('DocumentCategoryManager', () => {
  it('loads the project tree and names the project', async () => {
    const load = vi.spyOn(documentService, 'getDocumentCategories').mockResolvedValue([])
    const { dialog } = await openManager({ projectId: 'p1', projectName: '阿波罗' })
    expect(load).toHaveBeenCalledWith({ projectId: 'p1' })
    expect(dialog.text()).toContain('项目分类管理')
    expect(dialog.text()).toContain('支持为阿波罗建立多级文档分类，最多 5 级。')
    expect(dialog.text()).toContain('当前项目还没有文档分类，先建立一级分类')
  })

  it('never offers a category or its sub-categories as its new parent', async () => {
    vi.spyOn(documentService, 'getDocumentCategories').mockResolvedValue([contracts, invoices])
    const { wrapper, dialog } = await openManager()
    await clickNode('合同')
    await buttonByText(dialog, '重命名 / 调整层级').trigger('click')
    const cascader = wrapper.findComponent({ name: 'ElCascader' })
    expect(cascader.props('options')).toEqual([{ id: 'c4', name: '发票' }])
    expect(nameInput().value).toBe('合同')
  })

  it('selects a new sub-category after saving it, so a second save renames it', async () => {
    const load = vi.spyOn(documentService, 'getDocumentCategories').mockResolvedValue([contracts, invoices])
    const create = vi.spyOn(documentService, 'createDocumentCategory').mockResolvedValue({
      id: 'c5', name: '季度', level: 2, path_label: '发票 / 季度', parent_id: 'c4',
    })
    const update = vi.spyOn(documentService, 'updateDocumentCategory').mockResolvedValue(invoices)
    const { wrapper, dialog } = await openManager()
    await clickNode('发票')
    await buttonByText(dialog, '新建子分类').trigger('click')
    nameInput().value = '  季度  '
    nameInput().dispatchEvent(new Event('input'))
    load.mockResolvedValue([contracts, { ...invoices, children: [{ id: 'c5', name: '季度', level: 2, path_label: '发票 / 季度', parent_id: 'c4' }] }])
    await buttonByText(dialog, '保存分类').trigger('click')
    await flushPromises()
    expect(create).toHaveBeenCalledWith({ name: '季度', parentId: 'c4', projectId: undefined })
    expect(wrapper.emitted('updated')).toHaveLength(1)
    expect(dialog.text()).toContain('编辑分类')
    expect(nameInput().value).toBe('季度')

    await buttonByText(dialog, '保存分类').trigger('click')
    await flushPromises()
    expect(create).toHaveBeenCalledTimes(1)
    expect(update).toHaveBeenCalledWith('c5', { name: '季度', parentId: 'c4' })
  })

  it('refuses a blank name without a call', async () => {
    vi.spyOn(documentService, 'getDocumentCategories').mockResolvedValue([])
    const create = vi.spyOn(documentService, 'createDocumentCategory')
    const { dialog } = await openManager()
    nameInput().value = '   '
    nameInput().dispatchEvent(new Event('input'))
    await buttonByText(dialog, '保存分类').trigger('click')
    expect(ElMessage.warning).toHaveBeenCalledWith('请输入分类名称')
    expect(create).not.toHaveBeenCalled()
  })
})

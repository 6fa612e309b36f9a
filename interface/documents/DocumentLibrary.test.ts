import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { ElMessage, ElMessageBox } from 'element-plus'
import { buttonByText, keywordRouteSettled, mountWithKit, resetViewBetweenTests, stubIntersectionObserver } from '@/core/testing'
import { projectService } from '@/projects/projectService'
import DocumentLibrary from './DocumentLibrary.vue'
import { documentService } from './documentService'
import type { Document, DocumentCategory } from './models'

resetViewBetweenTests()
const scrolling = stubIntersectionObserver()
// Mounting the whole library with the kit is slow on a busy machine.
vi.setConfig({ testTimeout: 20000 })

const doc = (id: string, fields: Partial<Document> = {}): Document => ({
  id,
  title: `标题${id}`,
  file_name: `${id}.txt`,
  file_type: 'text/plain',
  file_extension: 'txt',
  file_size: 1024,
  source_type: 'personal',
  can_manage: true,
  storage_provider: 'local',
  storage_bucket: '',
  storage_path: `documents/${id}.txt`,
  updated_at: '2026-01-02T03:04:05Z',
  ...fields,
})

const personalTree: DocumentCategory[] = [
  { id: 'c1', name: '合同', level: 1, path_label: '合同', children: [{ id: 'c2', name: '采购', level: 2, path_label: '合同 / 采购', parent_id: 'c1' }] },
]

function stub(documents: Document[], projectTree: DocumentCategory[] | Error = []) {
  vi.spyOn(ElMessage, 'warning').mockImplementation((() => {}) as never)
  vi.spyOn(documentService, 'getDocuments').mockResolvedValue(documents)
  vi.spyOn(projectService, 'getProjects').mockResolvedValue([])
  vi.spyOn(documentService, 'getDocumentCategories').mockImplementation(async (params) => {
    if (!params?.projectId) return personalTree
    if (projectTree instanceof Error) throw projectTree
    return projectTree
  })
}

const rowTitles = () => [...document.querySelectorAll('.document-table .el-table__body .doc-title')].map((el) => el.textContent?.trim())

describe('DocumentLibrary', () => {
  it('filters by a parent category including its sub-categories, and shows figures', async () => {
    stub([doc('1', { category_id: 'c1' }), doc('2', { category_id: 'c2' }), doc('3'), doc('4', { source_type: 'project', project_id: 'p1', category_id: 'x', category_name: '项目分类' })])
    const { wrapper } = await mountWithKit(DocumentLibrary, { path: '/documents', paths: ['/documents'] })
    await flushPromises()
    expect(wrapper.text()).toContain('个人文档 3')
    expect(wrapper.text()).toContain('总占用 4.0 KB')
    expect(rowTitles()).toHaveLength(4)
    expect(wrapper.text()).toContain('合同 / 采购')
    expect(wrapper.text()).toContain('项目分类') // its project's tree is empty: the record's own name

    const picker = wrapper.findComponent({ name: 'ElCascader' })
    picker.vm.$emit('update:modelValue', 'c1')
    await flushPromises()
    expect(rowTitles()).toEqual(['标题1', '标题2'])
    await buttonByText(wrapper, '项目 1').trigger('click')
    expect(rowTitles()).toEqual(['标题4'])
    expect(wrapper.findComponent({ name: 'ElCascader' }).exists()).toBe(false)
  })

  it('closes the preview of a document when it is deleted', async () => {
    stub([doc('1'), doc('2')])
    vi.spyOn(documentService, 'getDocumentContent').mockResolvedValue({ data: new Blob(['你好'], { type: 'text/plain' }) } as never)
    vi.spyOn(ElMessageBox, 'confirm').mockResolvedValue('confirm' as never)
    const remove = vi.spyOn(documentService, 'deleteDocument').mockResolvedValue()
    const { wrapper } = await mountWithKit(DocumentLibrary, { path: '/documents', paths: ['/documents'] })
    await flushPromises()
    await buttonByText(wrapper, '预览').trigger('click')
    await flushPromises()
    expect(document.querySelector('.preview-text')?.textContent).toBe('你好')
    await buttonByText(wrapper, '删除').trigger('click')
    await flushPromises()
    expect(ElMessageBox.confirm).toHaveBeenCalledWith('确定删除文档“标题1”吗？', '删除确认', expect.objectContaining({ type: 'warning' }))
    expect(remove).toHaveBeenCalledWith('1')
    expect(rowTitles()).toEqual(['标题2'])
    expect(document.querySelector('.preview-text')).toBeNull()
    expect(ElMessage.success).toHaveBeenCalledWith('文档已删除')
  })

  it('keeps the keyword in the route only while its own project page is shown', async () => {
    stub([doc('1', { source_type: 'project', project_id: 'p1' })], new Error('tree down'))
    const { wrapper, router } = await mountWithKit(DocumentLibrary, {
      props: { projectId: 'p1' },
      path: '/projects/p2',
      paths: ['/projects/p1', '/projects/p2'],
    })
    await flushPromises()
    expect(ElMessage.error).toHaveBeenCalledWith('tree down')
    expect(wrapper.text()).toContain('当前项目共 1 份文档，占用 1.0 KB。')
    await wrapper.find('input[placeholder="搜索标题、文件名、项目名、上传人"]').setValue('abc')
    await keywordRouteSettled()
    expect(router.currentRoute.value.query).toEqual({})
    expect(rowTitles()).toEqual([])
  })

  it('warns and opens the personal category manager when uploading into an empty personal tree', async () => {
    stub([])
    vi.spyOn(documentService, 'getDocumentCategories').mockResolvedValue([])
    const upload = vi.spyOn(documentService, 'uploadDocument')
    const { wrapper } = await mountWithKit(DocumentLibrary, { path: '/documents', paths: ['/documents'] })
    await flushPromises()
    await buttonByText(wrapper, '上传文档').trigger('click')
    const input = wrapper.find<HTMLInputElement>('[data-testid="document-file-input"]')
    Object.defineProperty(input.element, 'files', { value: [new File(['x'], 'report.final.PDF', { type: 'application/pdf' })] })
    await input.trigger('change')
    await flushPromises()
    expect((document.querySelector('input[placeholder="请输入文档标题"]') as HTMLInputElement).value).toBe('report.final')
    await buttonByText(wrapper.findComponent({ name: 'DocumentCreateDialog' }), '上传').trigger('click')
    await flushPromises()
    expect(ElMessage.warning).toHaveBeenCalledWith('还没有个人文档分类，请先创建分类。')
    expect(upload).not.toHaveBeenCalled()
    expect(document.body.textContent).toContain('支持建立多级个人文档分类，最多 5 级。')
  })

  it('renders a page of rows at a time as the table is scrolled, keeps them on a delete, and starts again for a new keyword', async () => {
    stub(Array.from({ length: 45 }, (_, i) => doc(String(i + 1), { title: i % 2 ? `单号${i + 1}` : `双号${i + 1}` })))
    vi.spyOn(ElMessageBox, 'confirm').mockResolvedValue('confirm' as never)
    vi.spyOn(documentService, 'deleteDocument').mockResolvedValue()
    const { wrapper } = await mountWithKit(DocumentLibrary, { path: '/documents', paths: ['/documents'] })
    await flushPromises()
    expect(rowTitles()).toHaveLength(12)
    expect(wrapper.text()).toContain('当前显示 45 份文档')
    for (let page = 0; page < 3; page += 1) await scrolling.reachEnd()
    expect(rowTitles()).toHaveLength(45)
    expect(wrapper.find('.more-rows').exists()).toBe(false)

    await buttonByText(wrapper, '删除').trigger('click')
    await flushPromises()
    expect(rowTitles()).toHaveLength(44)

    await wrapper.find('input[placeholder="搜索标题、文件名、项目名、上传人"]').setValue('双号')
    await flushPromises()
    expect(rowTitles()).toHaveLength(12)
    expect(rowTitles()[0]).toBe('双号3')
    expect(wrapper.text()).toContain('当前显示 22 份文档')
  })
})

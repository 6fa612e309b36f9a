import { describe, expect, it } from 'vitest'
import { checkUpload, emptyCreateForm, withChosenFile, type UploadCheckContext } from './uploadForm'

describe('choosing a file', () => {
  it.each([
    ['report.final.PDF', 'report.final', 'pdf'],
    ['.env', '.env', ''],
    ['README', 'README', ''],
    ['照片.Png', '照片', 'png'],
    ['trailing.', 'trailing.', ''],
  ])('%s gives the title %s and the extension %s', (name, title, extension) => {
    const form = withChosenFile(emptyCreateForm(), { name, type: '', size: 3 })
    expect(form).toMatchObject({ title, fileExtension: extension, fileName: name, fileSize: 3, fileType: '' })
  })

  it('keeps a title the user already typed', () => {
    const form = withChosenFile({ ...emptyCreateForm(), title: '我的标题' }, { name: 'a.txt', type: 'text/plain', size: 1 })
    expect(form.title).toBe('我的标题')
    expect(form.fileType).toBe('text/plain')
  })

  it('resets to the project scope in project mode', () => {
    expect(emptyCreateForm('p1')).toMatchObject({ scope: 'project', projectId: 'p1' })
    expect(emptyCreateForm()).toMatchObject({ scope: 'personal', projectId: '' })
  })
})

describe('upload checks', () => {
  const ready: UploadCheckContext = {
    hasFile: true,
    isProjectDocument: false,
    uploadProjectId: '',
    showCategoryField: true,
    treeIsEmpty: false,
    emptyTreeText: '还没有个人文档分类，请先创建分类。',
  }
  const form = { ...emptyCreateForm(), title: 'T', categoryId: 'c1' }

  it.each([
    [{}, {}, { ok: true }],
    [{}, { hasFile: false }, { ok: false, warning: '请先选择文件' }],
    [{ title: '  ' }, {}, { ok: false, warning: '请输入文档标题' }],
    [{}, { isProjectDocument: true }, { ok: false, warning: '请选择所属项目' }],
    [{}, { treeIsEmpty: true }, { ok: false, warning: '还没有个人文档分类，请先创建分类。', openCategoryManager: true }],
    [{ categoryId: '' }, {}, { ok: false, warning: '请选择个人文档分类' }],
    [{ categoryId: '' }, { isProjectDocument: true, uploadProjectId: 'p1' }, { ok: false, warning: '请选择项目文档分类' }],
    [{ categoryId: '' }, { showCategoryField: false }, { ok: true }],
  ])('form %o in context %o gives %o', (formChange, contextChange, result) => {
    expect(checkUpload({ ...form, ...formChange }, { ...ready, ...contextChange })).toEqual(result)
  })
})

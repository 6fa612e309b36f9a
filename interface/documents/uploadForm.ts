// The upload form: its reset values, what a chosen file fills in, and the checks before sending.

export type UploadScope = 'personal' | 'project'

export interface CreateForm {
  scope: UploadScope
  projectId: string
  categoryId: string
  title: string
  description: string
  fileName: string
  fileType: string
  fileExtension: string
  fileSize: number
}

export function emptyCreateForm(projectId?: string): CreateForm {
  return {
    scope: projectId ? 'project' : 'personal',
    projectId: projectId ?? '',
    categoryId: '',
    title: '',
    description: '',
    fileName: '',
    fileType: '',
    fileExtension: '',
    fileSize: 0,
  }
}

/** Lower-cased text after the last dot, unless that dot starts the name (".env" has none). */
export function fileExtensionOf(name: string): string {
  const dot = name.lastIndexOf('.')
  return dot > 0 ? name.slice(dot + 1).toLowerCase() : ''
}

/** The form after choosing a file: its facts, and a title from its name when the title is blank. */
export function withChosenFile(form: CreateForm, file: Pick<File, 'name' | 'type' | 'size'>): CreateForm {
  const fileExtension = fileExtensionOf(file.name)
  const bareName = fileExtension ? file.name.slice(0, file.name.length - fileExtension.length - 1) : file.name
  return {
    ...form,
    fileName: file.name,
    fileType: file.type || '',
    fileExtension,
    fileSize: file.size,
    title: form.title.trim() ? form.title : bareName,
  }
}

export interface UploadCheckContext {
  hasFile: boolean
  isProjectDocument: boolean
  uploadProjectId: string
  showCategoryField: boolean
  treeIsEmpty: boolean
  emptyTreeText: string
}

export type UploadCheck = { ok: true } | { ok: false; warning: string; openCategoryManager?: boolean }

/** The first failing check, in the order the user meets them. */
export function checkUpload(form: CreateForm, context: UploadCheckContext): UploadCheck {
  if (!context.hasFile) return { ok: false, warning: '请先选择文件' }
  if (!form.title.trim()) return { ok: false, warning: '请输入文档标题' }
  if (context.isProjectDocument && !context.uploadProjectId) return { ok: false, warning: '请选择所属项目' }
  if (context.showCategoryField) {
    if (context.treeIsEmpty) return { ok: false, warning: context.emptyTreeText, openCategoryManager: true }
    if (!form.categoryId) return { ok: false, warning: missingCategoryText(context.isProjectDocument) }
  }
  return { ok: true }
}

export function missingCategoryText(isProjectDocument: boolean): string {
  return isProjectDocument ? '请选择项目文档分类' : '请选择个人文档分类'
}

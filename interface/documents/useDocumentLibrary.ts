// The document library's data unit: the list and the trees it needs, the filters, and the upload,
// detail and preview state. Views stay thin; every call and toast happens here.
import { computed, onBeforeUnmount, reactive, ref, shallowRef, watch, type Ref } from 'vue'
import { ElMessage, ElMessageBox } from 'element-plus'
import { runAction, toastFailure } from '@/core/actions'
import { createLatestLoader } from '@/core/latestLoader'
import { projectService } from '@/projects/projectService'
import type { Project } from '@/projects/models'
import { categoryCascaderProps, collectSubtree, flattenCategories, indexCategories, toCascaderOptions } from './categoryTree'
import type { DetailForm } from './DocumentDetailDialog.vue'
import { buildUploadForm, documentService } from './documentService'
import { formatFileSize } from './format'
import { countBySource, filterDocuments, recordCategoryText, totalSize, type ScopeFilter } from './libraryFilter'
import type { Document, DocumentCategory } from './models'
import { previewKind, type PreviewKind } from './previewKind'
import { checkUpload, emptyCreateForm, missingCategoryText, withChosenFile, type CreateForm } from './uploadForm'

const EMPTY_TREE: DocumentCategory[] = []

/** Hands fetched bytes to the platform as a download under the given name. */
function saveBlob(blob: Blob, fileName: string): void {
  const url = URL.createObjectURL(blob)
  const link = document.createElement('a')
  link.href = url
  link.download = fileName
  link.style.display = 'none'
  document.body.appendChild(link)
  link.click()
  link.remove()
  URL.revokeObjectURL(url)
}

export function useDocumentLibrary(projectId: Ref<string | undefined>, keyword: Ref<string>) {
  const isProjectMode = computed(() => Boolean(projectId.value))

  // ---- list and trees
  const documentsLoader = createLatestLoader(
    () => documentService.getDocuments(projectId.value ? { projectId: projectId.value, scope: 'project' } : undefined),
    { initial: [] as Document[], failure: '加载文档失败' },
  )
  const projectsLoader = createLatestLoader(() => projectService.getProjects(), {
    initial: [] as Project[],
    failure: '加载项目列表失败',
  })
  const documents = documentsLoader.data
  const projects = computed(() => (isProjectMode.value ? [] : projectsLoader.data.value))
  const personalTree = shallowRef<DocumentCategory[]>([])
  const projectTrees = shallowRef(new Map<string, DocumentCategory[]>())

  const scopeFilter = ref<ScopeFilter>('all')
  const categoryFilterValue = ref<string>('')
  const showCategoryDialog = ref(false)
  const categoryManagerProjectId = ref('')

  const projectTree = (id: string | null | undefined) => (id ? projectTrees.value.get(id) : undefined) ?? EMPTY_TREE
  const pageTree = computed(() => (isProjectMode.value ? projectTree(projectId.value) : personalTree.value))
  const pageTreeOptions = computed(() => toCascaderOptions(pageTree.value))
  const showPageCategoryFilter = computed(() => isProjectMode.value || scopeFilter.value !== 'project')

  const filteredDocuments = computed(() =>
    filterDocuments(documents.value, {
      projectMode: isProjectMode.value,
      scope: scopeFilter.value,
      categoryIds: categoryFilterValue.value ? collectSubtree(pageTree.value, categoryFilterValue.value) : null,
      keyword: keyword.value,
    }),
  )
  const counts = computed(() => countBySource(documents.value))
  const personalCount = computed(() => counts.value.personal)
  const projectCount = computed(() => counts.value.project)
  const scopeOptions = computed(() => [
    { value: 'all' as const, label: '全部', count: documents.value.length },
    { value: 'personal' as const, label: '个人', count: personalCount.value },
    { value: 'project' as const, label: '项目', count: projectCount.value },
  ])
  const totalSizeLabel = computed(() => formatFileSize(totalSize(documents.value)))
  const filteredSizeLabel = computed(() => formatFileSize(totalSize(filteredDocuments.value)))

  const treeIndexes = computed(() => {
    const indexes = new Map<string, ReturnType<typeof indexCategories>>()
    for (const [id, tree] of projectTrees.value) indexes.set(id, indexCategories(tree))
    return { personal: indexCategories(personalTree.value), projects: indexes }
  })
  function getRecordCategoryText(doc: Document): string {
    const index =
      doc.source_type === 'project' ? treeIndexes.value.projects.get(doc.project_id ?? '') : treeIndexes.value.personal
    return recordCategoryText(doc, index)
  }

  function setProjectTree(id: string, tree: DocumentCategory[]): void {
    const next = new Map(projectTrees.value)
    next.set(id, tree)
    projectTrees.value = next
  }

  async function ensureProjectTree(id: string | null | undefined, force = false): Promise<DocumentCategory[]> {
    if (!id) return EMPTY_TREE
    if (!force && projectTrees.value.has(id)) return projectTree(id)
    try {
      setProjectTree(id, await documentService.getDocumentCategories({ projectId: id }))
    } catch (error) {
      setProjectTree(id, [])
      toastFailure(error, '加载项目文档分类失败')
    }
    return projectTree(id)
  }

  async function reloadPersonalTree(): Promise<void> {
    try {
      personalTree.value = await documentService.getDocumentCategories()
    } catch (error) {
      personalTree.value = []
      toastFailure(error, '加载个人文档分类失败')
    }
  }

  async function ensureDocumentProjectTrees(): Promise<void> {
    const ids = new Set(documents.value.map((doc) => doc.project_id).filter((id): id is string => Boolean(id)))
    await Promise.all([...ids].map((id) => ensureProjectTree(id)))
  }

  function pruneChoices(): void {
    if (categoryFilterValue.value && !indexCategories(pageTree.value).has(categoryFilterValue.value)) {
      categoryFilterValue.value = ''
    }
    if (createForm.value.categoryId && uploadTree.value.length && !indexCategories(uploadTree.value).has(createForm.value.categoryId)) {
      createForm.value = { ...createForm.value, categoryId: '' }
    }
    if (detailForm.value.categoryId && detailTree.value.length && !indexCategories(detailTree.value).has(detailForm.value.categoryId)) {
      detailForm.value = { ...detailForm.value, categoryId: '' }
    }
  }

  function followSelection(): void {
    const selected = selectedDocument.value
    if (!selected) return
    const fresh = documents.value.find((doc) => doc.id === selected.id)
    if (fresh) {
      selectedDocument.value = fresh
      detailForm.value = detailFormOf(fresh)
    } else {
      selectedDocument.value = null
      showDetailDialog.value = false
    }
  }

  async function reloadAll(): Promise<void> {
    if (await documentsLoader.reload()) followSelection()
    if (isProjectMode.value) {
      await Promise.all([ensureProjectTree(projectId.value, true), ensureDocumentProjectTrees()])
    } else {
      await Promise.all([projectsLoader.reload(), reloadPersonalTree(), ensureDocumentProjectTrees()])
    }
    pruneChoices()
  }

  function setScope(scope: ScopeFilter): void {
    scopeFilter.value = scope
    if (scope === 'project') categoryFilterValue.value = ''
  }

  // ---- category manager
  const categoryManagerProjectName = computed(() => {
    const id = categoryManagerProjectId.value
    if (!id) return ''
    return (
      projectsLoader.data.value.find((project) => project.id === id)?.name ||
      documents.value.find((doc) => doc.project_id === id && doc.project_name)?.project_name ||
      (selectedDocument.value?.project_id === id ? selectedDocument.value.project_name : '') ||
      ''
    )
  })

  function openCategoryManager(id: string | null | undefined): void {
    categoryManagerProjectId.value = id ?? ''
    showCategoryDialog.value = true
  }

  async function handleCategoriesUpdated(): Promise<void> {
    const id = categoryManagerProjectId.value
    await Promise.all([id ? ensureProjectTree(id, true) : reloadPersonalTree(), ensureDocumentProjectTrees()])
    pruneChoices()
  }

  watch(showCategoryDialog, (open) => {
    if (!open && !isProjectMode.value) categoryManagerProjectId.value = ''
  })

  // ---- delete
  async function handleDelete(doc: Document): Promise<void> {
    const done = await runAction(
      async () => {
        await ElMessageBox.confirm(`确定删除文档“${doc.title}”吗？`, '删除确认', {
          type: 'warning',
          confirmButtonText: '确定',
          cancelButtonText: '取消',
        })
        await documentService.deleteDocument(doc.id)
      },
      { success: '文档已删除', failure: '删除文档失败', log: '删除文档失败' },
    )
    if (!done) return
    documents.value = documents.value.filter((item) => item.id !== doc.id)
    if (selectedDocument.value?.id === doc.id) {
      selectedDocument.value = null
      showDetailDialog.value = false
    }
    if (previewDocument.value?.id === doc.id) closePreview()
  }

  // ---- upload
  const createForm = ref<CreateForm>(emptyCreateForm(projectId.value))
  const chosenFile = shallowRef<File | null>(null)
  const creating = ref(false)
  const uploadProgress = ref<number | null>(null)
  const showCreateDialog = ref(false)
  const fileInput = ref<HTMLInputElement | null>(null)

  const isProjectUpload = computed(() => isProjectMode.value || createForm.value.scope === 'project')
  const uploadProjectId = computed(
    () => projectId.value || (createForm.value.scope === 'project' ? createForm.value.projectId : '') || '',
  )
  const uploadTree = computed(() =>
    isProjectMode.value
      ? projectTree(projectId.value)
      : createForm.value.scope === 'project'
        ? projectTree(createForm.value.projectId)
        : personalTree.value,
  )
  const uploadOptions = computed(() => toCascaderOptions(uploadTree.value))
  const uploadOptionCount = computed(() => flattenCategories(uploadTree.value).length)
  const showProjectField = computed(() => !isProjectMode.value && createForm.value.scope === 'project')
  const showCategoryField = computed(
    () => isProjectMode.value || createForm.value.scope === 'personal' || Boolean(createForm.value.projectId),
  )
  const createCategoryEmptyText = computed(() =>
    isProjectUpload.value ? '当前项目还没有文档分类，请先创建分类。' : '还没有个人文档分类，请先创建分类。',
  )

  function resetCreateForm(): void {
    createForm.value = emptyCreateForm(projectId.value)
    chosenFile.value = null
    uploadProgress.value = null
    if (fileInput.value) fileInput.value.value = ''
  }

  function openCreateDialog(): void {
    resetCreateForm()
    showCreateDialog.value = true
  }

  watch(showCreateDialog, (open) => {
    if (!open) resetCreateForm()
  })

  function triggerFilePicker(): void {
    fileInput.value?.click()
  }

  function handleFileChange(event: Event): void {
    const file = (event.target as HTMLInputElement).files?.[0]
    if (!file) return
    chosenFile.value = file
    createForm.value = withChosenFile(createForm.value, file)
  }

  function updateCreateForm(next: CreateForm): void {
    const previous = createForm.value
    let form = next
    if (!isProjectMode.value && next.scope !== previous.scope) {
      form = next.scope === 'personal' ? { ...next, projectId: '', categoryId: '' } : { ...next, categoryId: '' }
    }
    createForm.value = form
    if (!isProjectMode.value && form.scope === 'project' && form.projectId && form.projectId !== previous.projectId) {
      void ensureProjectTree(form.projectId, true)
    }
  }

  function openCategoryManagerForCreate(): void {
    if (isProjectMode.value) return openCategoryManager(projectId.value)
    if (createForm.value.scope === 'project') {
      if (!createForm.value.projectId) return void ElMessage.warning('请先选择所属项目')
      return openCategoryManager(createForm.value.projectId)
    }
    openCategoryManager('')
  }

  async function submitCreateDocument(): Promise<void> {
    if (creating.value) return
    const form = createForm.value
    const check = checkUpload(form, {
      hasFile: chosenFile.value !== null,
      isProjectDocument: isProjectUpload.value,
      uploadProjectId: uploadProjectId.value,
      showCategoryField: showCategoryField.value,
      treeIsEmpty: uploadOptionCount.value === 0,
      emptyTreeText: createCategoryEmptyText.value,
    })
    if (!check.ok) {
      ElMessage.warning(check.warning)
      if (check.openCategoryManager) openCategoryManagerForCreate()
      return
    }
    creating.value = true
    uploadProgress.value = 0
    const upload = buildUploadForm({
      title: form.title.trim(),
      description: form.description.trim(),
      categoryId: form.categoryId,
      projectId: uploadProjectId.value,
      file: chosenFile.value!,
    })
    const saved = await runAction(
      () => documentService.uploadDocument(upload, (percent) => (uploadProgress.value = percent)),
      { success: '文档上传成功', failure: '上传文档失败', log: '上传文档失败' },
    )
    creating.value = false
    uploadProgress.value = null
    if (!saved) return
    showCreateDialog.value = false
    resetCreateForm()
    await reloadAll()
  }

  // ---- detail
  const selectedDocument = shallowRef<Document | null>(null)
  const detailForm = ref<DetailForm>({ title: '', description: '', categoryId: '' })
  const savingDetail = ref(false)
  const showDetailDialog = ref(false)
  const detailTree = computed(() => {
    const doc = selectedDocument.value
    return doc?.source_type === 'project' ? projectTree(doc.project_id) : personalTree.value
  })
  const detailOptions = computed(() => toCascaderOptions(detailTree.value))
  const detailCategoryText = computed(() => (selectedDocument.value ? getRecordCategoryText(selectedDocument.value) : ''))

  function detailFormOf(doc: Document): DetailForm {
    return { title: doc.title, description: doc.description ?? '', categoryId: doc.category_id ?? '' }
  }

  async function openDetailDialog(doc: Document): Promise<void> {
    if (doc.source_type === 'project') await ensureProjectTree(doc.project_id)
    selectedDocument.value = doc
    detailForm.value = detailFormOf(doc)
    showDetailDialog.value = true
  }

  watch(showDetailDialog, (open) => {
    if (!open) selectedDocument.value = null
  })

  function updateDetailForm(next: DetailForm): void {
    detailForm.value = next
  }

  function openCategoryManagerForDocument(): void {
    const doc = selectedDocument.value
    openCategoryManager(doc?.source_type === 'project' ? doc.project_id : '')
  }

  async function submitUpdateDocument(): Promise<void> {
    const doc = selectedDocument.value
    if (!doc) return
    if (!doc.can_manage) return void (showDetailDialog.value = false)
    const form = detailForm.value
    if (!form.title.trim()) return void ElMessage.warning('文档标题不能为空')
    if (detailTree.value.length && !form.categoryId) {
      return void ElMessage.warning(missingCategoryText(doc.source_type === 'project'))
    }
    savingDetail.value = true
    const saved = await runAction(
      () =>
        documentService.updateDocument(doc.id, {
          title: form.title.trim(),
          description: form.description.trim(),
          categoryId: form.categoryId || null,
        }),
      { success: '文档已更新', failure: '更新文档失败', log: '更新文档失败' },
    )
    savingDetail.value = false
    if (!saved) return
    selectedDocument.value = saved
    documents.value = documents.value.map((item) => (item.id === saved.id ? saved : item))
    showDetailDialog.value = false
  }

  // ---- preview and download
  const previewDocument = shallowRef<Document | null>(null)
  const previewMode = ref<PreviewKind | ''>('')
  const previewUrl = ref('')
  const previewText = ref('')
  const previewLoading = ref(false)
  const showPreviewDialog = ref(false)

  function releasePreview(): void {
    if (previewUrl.value) URL.revokeObjectURL(previewUrl.value)
    previewUrl.value = ''
    previewText.value = ''
    previewMode.value = ''
  }

  function closePreview(): void {
    showPreviewDialog.value = false
  }

  watch(showPreviewDialog, (open) => {
    if (!open) {
      releasePreview()
      previewDocument.value = null
    }
  })

  async function handlePreview(doc: Document): Promise<void> {
    releasePreview()
    previewDocument.value = doc
    showPreviewDialog.value = true
    previewLoading.value = true
    try {
      const response = await documentService.getDocumentContent(doc.id)
      if (previewDocument.value?.id !== doc.id) return
      const blob = response.data
      const kind = previewKind(blob.type || doc.file_type, doc.file_extension)
      if (kind === 'image' || kind === 'pdf') previewUrl.value = URL.createObjectURL(blob)
      if (kind === 'text') previewText.value = await blob.text()
      previewMode.value = kind
    } catch (error) {
      closePreview()
      toastFailure(error, '加载预览失败')
    } finally {
      previewLoading.value = false
    }
  }

  async function handleDownload(doc: Document | null): Promise<void> {
    if (!doc) return
    await runAction(
      async () => saveBlob((await documentService.getDocumentContent(doc.id, { download: true })).data, doc.file_name),
      { failure: '下载文档失败', log: '下载文档失败' },
    )
  }

  onBeforeUnmount(releasePreview)

  // Opening the library, and switching it to another project.
  let opened = false
  watch(
    projectId,
    () => {
      scopeFilter.value = isProjectMode.value ? 'project' : 'all'
      if (opened) {
        categoryFilterValue.value = ''
        categoryManagerProjectId.value = ''
      }
      opened = true
      resetCreateForm()
      void reloadAll()
    },
    { immediate: true },
  )

  return reactive({
    isProjectMode,
    loading: documentsLoader.loading,
    documents,
    projects,
    personalTree,
    pageTree,
    pageTreeOptions,
    scopeFilter,
    categoryFilterValue,
    showPageCategoryFilter,
    filteredDocuments,
    personalCount,
    projectCount,
    scopeOptions,
    totalSizeLabel,
    filteredSizeLabel,
    categoryCascaderProps,
    getRecordCategoryText,
    setScope,
    reloadAll,
    handleDelete,
    showCategoryDialog,
    categoryManagerProjectId,
    categoryManagerProjectName,
    openCategoryManager,
    handleCategoriesUpdated,
    createForm,
    creating,
    uploadProgress,
    showCreateDialog,
    fileInput,
    showProjectField,
    showCategoryField,
    uploadOptions,
    uploadOptionCount,
    createCategoryEmptyText,
    openCreateDialog,
    triggerFilePicker,
    handleFileChange,
    updateCreateForm,
    submitCreateDocument,
    openCategoryManagerForCreate,
    selectedDocument,
    detailForm,
    savingDetail,
    showDetailDialog,
    detailOptions,
    detailCategoryText,
    openDetailDialog,
    updateDetailForm,
    submitUpdateDocument,
    openCategoryManagerForDocument,
    previewDocument,
    previewMode,
    previewUrl,
    previewText,
    previewLoading,
    showPreviewDialog,
    handlePreview,
    handleDownload,
  })
}

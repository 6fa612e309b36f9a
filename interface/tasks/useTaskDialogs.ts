// The task dialogs of a board (create, detail, edit) and the calls behind them, with their
// checks and toasts. The todo center and the calendar board differ only in the options.
import { ref, type Ref } from 'vue'
import { ElMessage } from 'element-plus'
import { runAction, type ActionTexts } from '@/core/actions'
import { currentMinute } from '@/core/format'
import type { Task, TaskCreateForm, TaskEditForm, TaskPriority } from './models'
import { createBodyFromForm, updatePatchFromForm } from './taskBodies'
import { taskService } from './taskService'

export interface TaskDialogOptions {
  tasks: Readonly<Ref<readonly Task[]>>
  reload: () => Promise<unknown>
  /** The form a new create dialog starts from; `previous` is the form just submitted. */
  freshCreateForm: (previous?: TaskCreateForm) => TaskCreateForm
  /** Toasts of a create; by default those of a new to-do. */
  createTexts?: (form: TaskCreateForm) => ActionTexts
  /** The detail shows `task` (opened, or shown again after an edit). */
  onShowTask?: (task: Task) => void
}

const NEW_TODO_TEXTS: ActionTexts = { success: '待办创建成功', failure: '创建待办失败' }

/** The first problem that keeps a create form from being sent, or null. */
export function createWarning(form: TaskCreateForm): string | null {
  if (!form.title.trim()) return '请输入任务标题'
  if (form.scope === 'project' && !form.projectId) return '请选择所属项目'
  if (form.status === 'done' && !form.dueDate) return '请选择完成时间'
  return null
}

function editWarning(form: TaskEditForm): string | null {
  if (!form.id) return '缺少待办信息'
  if (!form.title.trim()) return '请输入任务标题'
  return null
}

export function useTaskDialogs(options: TaskDialogOptions) {
  const createForm = ref<TaskCreateForm>(options.freshCreateForm())
  const createDefaultDate = ref(currentMinute())
  const editForm = ref<TaskEditForm>({ id: '', title: '', description: '', status: 'todo', priority: 'medium', dueDate: null })
  const editDefaultDate = ref(currentMinute())
  const selectedTask = ref<Task | null>(null)
  const createVisible = ref(false)
  const editVisible = ref(false)
  const detailVisible = ref(false)
  const creating = ref(false)
  const updating = ref(false)

  function resetCreateForm(form: TaskCreateForm = options.freshCreateForm()): void {
    createForm.value = form
    createDefaultDate.value = form.dueDate ?? currentMinute()
  }

  function openCreate(form?: TaskCreateForm): void {
    resetCreateForm(form)
    createVisible.value = true
  }

  function showTask(task: Task): void {
    selectedTask.value = task
    options.onShowTask?.(task)
    detailVisible.value = true
  }

  function openEdit(task: Task): void {
    const dueDate = task.due_date ? new Date(task.due_date) : null
    editForm.value = {
      id: task.id,
      title: task.title,
      description: task.description ?? '',
      status: task.status,
      priority: task.priority as TaskPriority,
      dueDate,
    }
    editDefaultDate.value = dueDate ?? currentMinute()
    detailVisible.value = false
    editVisible.value = true
  }

  async function submitCreate(form: TaskCreateForm): Promise<void> {
    const warning = createWarning(form)
    if (warning) {
      ElMessage.warning(warning)
      return
    }
    creating.value = true
    const texts = options.createTexts?.(form) ?? NEW_TODO_TEXTS
    const created = await runAction(() => taskService.createTask(createBodyFromForm(form)), texts)
    if (created) {
      createVisible.value = false
      resetCreateForm(options.freshCreateForm(form))
      await options.reload()
    }
    creating.value = false
  }

  async function submitEdit(form: TaskEditForm): Promise<void> {
    const warning = editWarning(form)
    if (warning) {
      ElMessage.warning(warning)
      return
    }
    updating.value = true
    const updated = await runAction(() => taskService.updateTask(form.id, updatePatchFromForm(form)), {
      success: '待办更新成功',
      failure: '更新待办失败',
    })
    if (updated) {
      editVisible.value = false
      await options.reload()
      showTask(options.tasks.value.find((task) => task.id === updated.id) ?? updated)
    }
    updating.value = false
  }

  async function deleteSelected(id: string): Promise<void> {
    const deleted = await runAction(() => taskService.deleteTask(id), { success: '待办已删除', failure: '删除待办失败' })
    if (!deleted) return
    selectedTask.value = null
    detailVisible.value = false
    await options.reload()
  }

  /** After a reload, the selected task is replaced by its new record when it is `id`. */
  function refreshSelected(id: string): void {
    if (selectedTask.value?.id !== id) return
    selectedTask.value = options.tasks.value.find((task) => task.id === id) ?? selectedTask.value
  }

  return {
    createForm,
    createDefaultDate,
    editForm,
    editDefaultDate,
    selectedTask,
    createVisible,
    editVisible,
    detailVisible,
    creating,
    updating,
    openCreate,
    showTask,
    openEdit,
    submitCreate,
    submitEdit,
    deleteSelected,
    refreshSelected,
  }
}

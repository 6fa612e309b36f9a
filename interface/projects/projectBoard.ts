// The project kanban's columns and the body of a task created on it.
import type { TaskFormFields } from '@/tasks/models'
import type { TaskCreateBody } from '@/tasks/taskService'
import type { TodoColumnDefinition } from '@/tasks/todoBoard'

const EMPTY_COLUMN = '当前列暂无任务'

export const PROJECT_COLUMNS: readonly TodoColumnDefinition[] = [
  { status: 'todo', title: '待办', countInTitle: true, emptyText: EMPTY_COLUMN, accent: '#909399' },
  { status: 'in_progress', title: '进行中', countInTitle: true, emptyText: EMPTY_COLUMN, accent: '#409EFF' },
  { status: 'done', title: '已完成', countInTitle: true, emptyText: EMPTY_COLUMN, accent: '#67C23A' },
]

/** The title goes out as typed; a cleared due date is left out. */
export function projectTaskBody(form: TaskFormFields, projectId: string): TaskCreateBody {
  const body: TaskCreateBody = {
    title: form.title,
    description: form.description,
    projectId,
    priority: form.priority,
    status: 'todo',
  }
  if (form.dueDate) body.dueDate = form.dueDate.toISOString()
  return body
}

/** Why a create cannot be sent, or null. */
export function projectTaskWarning(form: TaskFormFields, projectId: string): string | null {
  if (!form.title.trim()) return '请输入任务标题'
  if (!projectId) return '缺少项目信息'
  return null
}

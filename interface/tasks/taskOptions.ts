// Choices offered by the task forms.
import type { TaskPriority, TaskStatus } from './models'

export const PRIORITY_OPTIONS: readonly { value: TaskPriority; label: string }[] = [
  { value: 'low', label: '低' },
  { value: 'medium', label: '中' },
  { value: 'high', label: '高' },
  { value: 'urgent', label: '紧急' },
]

export const STATUS_OPTIONS: readonly { value: TaskStatus; label: string }[] = [
  { value: 'todo', label: '待办' },
  { value: 'in_progress', label: '进行中' },
  { value: 'done', label: '已完成' },
]

export const DATE_TIME_FORMAT = 'YYYY-MM-DD HH:mm'

/** A date-time copy, so that a form and its owner never share one Date object. */
export function copyDate(value: Date | string | null | undefined): Date | null {
  return value ? new Date(value) : null
}

// Choices offered by the task forms, labelled as every task view labels them.
import { priorityLabel, statusLabel } from './labels'
import type { TaskPriority, TaskStatus } from './models'

interface Option<T> {
  value: T
  label: string
}

const PRIORITIES: readonly TaskPriority[] = ['low', 'medium', 'high', 'urgent']
const STATUSES: readonly TaskStatus[] = ['todo', 'in_progress', 'done']

export const PRIORITY_OPTIONS: readonly Option<TaskPriority>[] = PRIORITIES.map((value) => ({
  value,
  label: priorityLabel(value),
}))

export const STATUS_OPTIONS: readonly Option<TaskStatus>[] = STATUSES.map((value) => ({ value, label: statusLabel(value) }))

/** The longest title the service stores. */
export const TASK_TITLE_MAX_LENGTH = 200

export const DATE_TIME_FORMAT = 'YYYY-MM-DD HH:mm'

/** A date-time copy, so that a form and its owner never share one Date object. */
export function copyDate(value: Date | string | null | undefined): Date | null {
  return value ? new Date(value) : null
}

// Labels, tag tones and source rules shared by every task view.
import { DEFAULT_ACCENT, PERSONAL_ACCENT, type TagType } from '@/core/colors'
import { own } from '@/core/lookup'
import type { Task } from './models'

const STATUS_LABELS: Record<string, string> = {
  todo: '待办',
  in_progress: '进行中',
  review: '评审中',
  done: '已完成',
}

const STATUS_TAG_TYPES: Record<string, TagType> = {
  todo: 'info',
  in_progress: 'primary',
  review: 'warning',
  done: 'success',
}

interface PriorityStyle {
  label: string
  tagType: TagType
  /** Badge text colour in the light and the dark theme (4.5:1 on the tinted card). */
  color: string
  darkColor: string
  /** Badge tint: 12 % as fill, 18 % as border. */
  tint: string
  rank: number
}

const PRIORITIES: Record<string, PriorityStyle> = {
  low: { label: '低', tagType: 'info', color: '#5D667A', darkColor: '#A6B1C6', tint: '#94A3B8', rank: 3 },
  medium: { label: '中', tagType: undefined, color: '#41516D', darkColor: '#AAB8D6', tint: '#7F97C4', rank: 2 },
  high: { label: '高', tagType: 'warning', color: '#8F5706', darkColor: '#EAA94A', tint: '#FACC15', rank: 1 },
  urgent: { label: '紧急', tagType: 'danger', color: '#B42318', darkColor: '#FF9D94', tint: '#EF4444', rank: 0 },
}

const UNKNOWN_PRIORITY_RANK = 99

export function statusLabel(status: string): string {
  return own(STATUS_LABELS, status) ?? status
}

export function statusTagType(status: string): TagType {
  return own(STATUS_TAG_TYPES, status)
}

export function priorityLabel(priority: string): string {
  return own(PRIORITIES, priority)?.label ?? priority
}

export function priorityTagType(priority: string): TagType {
  return own(PRIORITIES, priority)?.tagType
}

export function priorityRank(priority: string): number {
  return own(PRIORITIES, priority)?.rank ?? UNKNOWN_PRIORITY_RANK
}

/**
 * Inline style of a priority badge; unknown priorities get the plain look of "medium". The text
 * colour of each theme comes as `--priority-color` and `--priority-color-dark`.
 */
export function priorityBadgeStyle(priority: string): Record<string, string> {
  const style = own(PRIORITIES, priority) ?? PRIORITIES.medium
  return {
    '--priority-color': style.color,
    '--priority-color-dark': style.darkColor,
    background: `color-mix(in srgb, ${style.tint} 12%, transparent)`,
    borderColor: `color-mix(in srgb, ${style.tint} 18%, transparent)`,
  }
}

/** Priority as written in chips and one-line summaries, e.g. 高优先级. */
export function priorityChipText(priority: string): string {
  return `${priorityLabel(priority)}优先级`
}

export function isPersonalTask(task: Pick<Task, 'source_type' | 'project_id'>): boolean {
  return task.source_type === 'personal' || !task.project_id
}

export function taskSourceLabel(task: Pick<Task, 'source_type' | 'project_id' | 'project_name'>): string {
  if (isPersonalTask(task) || !task.project_name) return '日常待办'
  return task.project_name
}

export function taskSourceTagType(task: Pick<Task, 'source_type' | 'project_id'>): TagType {
  return isPersonalTask(task) ? 'success' : 'primary'
}

/** Accent colour of a task: its project's colour, the personal green, or the default blue. */
export function taskAccentColor(
  task: Pick<Task, 'source_type' | 'project_id'> | null | undefined,
  projects: ReadonlyArray<{ id: string; color?: string | null }>,
): string {
  if (!task) return DEFAULT_ACCENT
  if (isPersonalTask(task)) return PERSONAL_ACCENT
  return projects.find((project) => project.id === task.project_id)?.color || DEFAULT_ACCENT
}

export function isTaskOverdue(task: Pick<Task, 'due_date' | 'status'>, now: number = Date.now()): boolean {
  if (!task.due_date || task.status === 'done') return false
  const due = new Date(task.due_date).getTime()
  return !Number.isNaN(due) && due < now
}

// The calendar board's words: what changes with the mode, the side summary and the lines that
// describe one task in tooltips and hover texts.
import { formatShortDateTime } from '@/core/format'
import { isTaskOverdue, priorityLabel, statusLabel, taskSourceLabel } from './labels'
import type { Task } from './models'
import { getTaskCalendarAnchorDate, type BoardMode } from './calendarPlacement'

export interface ModeTexts {
  modeWord: string
  createButton: string
  dayHeading: string
  dayEmpty: string
  weekEmpty: string
  timeLabel: string
  createStatus: 'todo' | 'done'
}

export const MODE_TEXTS: Record<BoardMode, ModeTexts> = {
  active: {
    modeWord: '未完成',
    createButton: '新建当天待办',
    dayHeading: '当天任务',
    dayEmpty: '当天还没有安排任务',
    weekEmpty: '当天暂无任务',
    timeLabel: '截止',
    createStatus: 'todo',
  },
  completed: {
    modeWord: '已完成',
    createButton: '补记当天完成',
    dayHeading: '当天完成',
    dayEmpty: '当天还没有完成记录',
    weekEmpty: '当天暂无完成记录',
    timeLabel: '时间',
    createStatus: 'done',
  },
}

export const BOARD_MODE_OPTIONS = [
  { label: '未完成', value: 'active' },
  { label: '已完成', value: 'completed' },
]

export function countLine(mode: BoardMode, count: number): string {
  return `当前筛选下共 ${count} 项${MODE_TEXTS[mode].modeWord}任务`
}

/** `other` is the unscheduled count in planning and the recently-completed count in review. */
export function sideSummary(mode: BoardMode, dayCount: number, other: number): string {
  return mode === 'active'
    ? `当天 ${dayCount} 项任务，未安排日期 ${other} 项。`
    : `当天完成 ${dayCount} 项任务，最近完成 ${other} 项。`
}

export interface TaskDetailRow {
  label: string
  value: string
}

/** Rows of a chip's tooltip; the anchor is shown as a short date and time. */
export function taskDetailRows(task: Task, mode: BoardMode): TaskDetailRow[] {
  const anchor = getTaskCalendarAnchorDate(task, mode)
  return [
    { label: '来源', value: taskSourceLabel(task) },
    { label: '状态', value: statusLabel(task.status) },
    { label: '优先级', value: priorityLabel(task.priority) },
    { label: MODE_TEXTS[mode].timeLabel, value: anchor ? formatShortDateTime(anchor) : '缺少时间' },
  ]
}

/** The several-line hover text of a side row. */
export function taskHoverText(task: Task, mode: BoardMode): string {
  const lines = [task.title, ...taskDetailRows(task, mode).map((row) => `${row.label}：${row.value}`)]
  const description = task.description?.trim()
  if (description) lines.push(`说明：${description}`)
  return lines.join('\n')
}

export type ChipTone = 'default' | 'done' | 'overdue'

export function chipTone(task: Task, now: number = Date.now()): ChipTone {
  if (task.status === 'done') return 'done'
  return isTaskOverdue(task, now) ? 'overdue' : 'default'
}

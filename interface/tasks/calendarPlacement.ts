// Which tasks the calendar board shows, on which local day and in which order: the mode,
// source, quick-filter and search narrowing, their counts, and the due date a drop gives.
import { addDays, addMonths, dateKey, endOfDay, firstOfMonth, parseDateKey, startOfDay, startOfWeek } from './calendarGrid'
import { priorityRank } from './labels'
import type { Task } from './models'
import { countSources, filterTasks, SOURCE_FILTERS, type SourceFilter } from './todoBoard'

/** "active" plans open tasks by due date; "completed" reviews finished ones by completion. */
export type BoardMode = 'active' | 'completed'
export type QuickFilter = 'all' | 'today' | 'this_week' | 'this_month' | 'overdue' | 'unscheduled'

export interface FilterOption<T extends string> {
  label: string
  value: T
  count: number
}

/** The earliest instant a Date can hold. */
const EARLIEST = new Date(-8.64e15)

export const BOARD_MODES: readonly BoardMode[] = ['active', 'completed']

const QUICK_FILTERS: Record<BoardMode, readonly { label: string; value: QuickFilter }[]> = {
  active: [
    { label: '全部', value: 'all' },
    { label: '今天', value: 'today' },
    { label: '本周', value: 'this_week' },
    { label: '逾期', value: 'overdue' },
    { label: '无日期', value: 'unscheduled' },
  ],
  completed: [
    { label: '全部', value: 'all' },
    { label: '今天', value: 'today' },
    { label: '本周', value: 'this_week' },
    { label: '本月', value: 'this_month' },
  ],
}

function readTime(text: string | null | undefined): Date | null {
  if (!text) return null
  const date = new Date(text)
  return Number.isNaN(date.getTime()) ? null : date
}

// Records are replaced, never changed, on reload, so each anchor is read once per mode.
const anchors: Record<BoardMode, WeakMap<Task, Date | null>> = { active: new WeakMap(), completed: new WeakMap() }

function readAnchor(task: Task, mode: BoardMode): Date | null {
  if (mode === 'active') return readTime(task.due_date)
  for (const stamp of [task.completed_at, task.due_date, task.updated_at, task.created_at]) {
    const date = readTime(stamp)
    if (date) return date
  }
  return null
}

/** The instant that places a task: its due date, or for finished work when it was completed. */
export function getTaskCalendarAnchorDate(task: Task, mode: BoardMode): Date | null {
  const cache = anchors[mode]
  let anchor = cache.get(task)
  if (anchor === undefined) {
    anchor = readAnchor(task, mode)
    cache.set(task, anchor)
  }
  return anchor
}

export function tasksOfMode(tasks: readonly Task[], mode: BoardMode): Task[] {
  return tasks.filter((task) => (task.status === 'done') === (mode === 'completed'))
}

export function narrowBySource(tasks: readonly Task[], source: SourceFilter): Task[] {
  return filterTasks(tasks, source, '')
}

export function narrowBySearch(tasks: readonly Task[], keyword: string): Task[] {
  return filterTasks(tasks, 'all', keyword)
}

/** A quick-filter test with the clock read once, for use over a whole list. */
export function quickFilterTest(mode: BoardMode, filter: QuickFilter, now: Date): (task: Task) => boolean {
  if (filter === 'all') return () => true
  if (filter === 'unscheduled') {
    return mode === 'active' ? (task) => !task.due_date : (task) => !task.completed_at
  }
  // Each filter is a span of instants, [from, to): comparing numbers avoids a local-time
  // conversion per task.
  const within = (from: Date, to: Date) => {
    const [start, end] = [from.getTime(), to.getTime()]
    return (task: Task) => {
      const time = getTaskCalendarAnchorDate(task, mode)?.getTime()
      return time !== undefined && time >= start && time < end
    }
  }
  const today = startOfDay(now)
  switch (filter) {
    case 'today':
      return within(today, addDays(today, 1))
    case 'this_week':
      return within(startOfWeek(now), addDays(startOfWeek(now), 7))
    case 'this_month':
      return within(firstOfMonth(now), addMonths(firstOfMonth(now), 1))
    case 'overdue':
      return mode === 'active' ? within(EARLIEST, now) : () => false
  }
}

export function narrowByQuickFilter(tasks: readonly Task[], mode: BoardMode, filter: QuickFilter, now: Date): Task[] {
  return tasks.filter(quickFilterTest(mode, filter, now))
}

/** "全部", "日常", "项目" counted over the tasks of the mode. */
export function sourceOptions(visibleTasks: readonly Task[]): FilterOption<SourceFilter>[] {
  const counts = countSources(visibleTasks)
  return SOURCE_FILTERS.map(({ label, value }) => ({ label, value, count: counts[value] }))
}

/** The mode's quick filters, counted before the search narrows the list. */
export function quickFilterOptions(
  sourceScopedTasks: readonly Task[],
  mode: BoardMode,
  now: Date,
): FilterOption<QuickFilter>[] {
  return QUICK_FILTERS[mode].map(({ label, value }) => {
    const test = quickFilterTest(mode, value, now)
    let count = 0
    for (const task of sourceScopedTasks) if (test(task)) count += 1
    return { label, value, count }
  })
}

/** A filter the new mode does not offer falls back to "all". */
export function quickFilterForMode(filter: QuickFilter, mode: BoardMode): QuickFilter {
  return QUICK_FILTERS[mode].some((option) => option.value === filter) ? filter : 'all'
}

function sortTime(task: Task): number {
  const date = readTime(task.due_date) ?? readTime(task.created_at)
  return date ? date.getTime() : Number.POSITIVE_INFINITY
}

interface SortKeys {
  /** Newest first in review; NaN for a task without an anchor. */
  anchor: number
  done: number
  time: number
  rank: number
}

// The keys are read once per task, not once per comparison: reading a time stamp is what
// makes sorting thousands of tasks slow.
function sortKeys(task: Task, mode: BoardMode): SortKeys {
  return {
    anchor: mode === 'completed' ? (getTaskCalendarAnchorDate(task, mode)?.getTime() ?? Number.NaN) : Number.NaN,
    done: task.status === 'done' ? 1 : 0,
    time: sortTime(task),
    rank: priorityRank(task.priority),
  }
}

function compareNumbers(a: number, b: number): number {
  return a === b ? 0 : a < b ? -1 : 1
}

function compareKeys(a: SortKeys, b: SortKeys): number {
  const anchoredA = !Number.isNaN(a.anchor)
  const anchoredB = !Number.isNaN(b.anchor)
  if (anchoredA && anchoredB) {
    const order = compareNumbers(b.anchor, a.anchor)
    if (order !== 0) return order
  } else if (anchoredA !== anchoredB) {
    return anchoredA ? -1 : 1
  }
  return a.done - b.done || compareNumbers(a.time, b.time) || a.rank - b.rank
}

/**
 * Board order, used by the day, unscheduled and future lists: in review the latest anchor
 * first; then open before done, earlier due (else creation) time, higher priority; ties keep
 * the incoming order.
 */
export function sortCalendarTasks(tasks: readonly Task[], mode: BoardMode): Task[] {
  return tasks
    .map((task) => ({ task, keys: sortKeys(task, mode) }))
    .sort((a, b) => compareKeys(a.keys, b.keys))
    .map((entry) => entry.task)
}

/** Date key → the day's tasks in board order. */
export function buildCalendarTaskMap(filteredTasks: readonly Task[], mode: BoardMode): Map<string, Task[]> {
  const map = new Map<string, Task[]>()
  for (const task of filteredTasks) {
    const anchor = getTaskCalendarAnchorDate(task, mode)
    if (!anchor) continue
    const key = dateKey(anchor)
    const day = map.get(key)
    if (day) day.push(task)
    else map.set(key, [task])
  }
  for (const [key, day] of map) map.set(key, sortCalendarTasks(day, mode))
  return map
}

export function unscheduledTasks(filteredTasks: readonly Task[], mode: BoardMode): Task[] {
  return sortCalendarTasks(
    filteredTasks.filter((task) => !getTaskCalendarAnchorDate(task, mode)),
    mode,
  )
}

/** Tasks placed after the end of the selected day. */
export function futureTasks(filteredTasks: readonly Task[], mode: BoardMode, selectedDay: Date): Task[] {
  const end = endOfDay(selectedDay).getTime()
  return sortCalendarTasks(
    filteredTasks.filter((task) => (getTaskCalendarAnchorDate(task, mode)?.getTime() ?? -Infinity) > end),
    mode,
  )
}

const RECENT_LIMIT = 12

/** Finished work outside the selected day, latest first: the review's "最近完成" list. */
export function recentlyCompletedTasks(filteredTasks: readonly Task[], selectedDay: Date): Task[] {
  const start = startOfDay(selectedDay).getTime()
  const end = endOfDay(selectedDay).getTime()
  return filteredTasks
    .map((task) => ({ task, time: getTaskCalendarAnchorDate(task, 'completed')?.getTime() }))
    .filter((entry): entry is { task: Task; time: number } => entry.time !== undefined && (entry.time < start || entry.time > end))
    .sort((a, b) => b.time - a.time)
    .slice(0, RECENT_LIMIT)
    .map((entry) => entry.task)
}

/** The day of the first overdue task in list order, or null. */
export function firstOverdueDay(sourceScopedTasks: readonly Task[], mode: BoardMode, now: Date): Date | null {
  const overdue = sourceScopedTasks.find(quickFilterTest(mode, 'overdue', now))
  const anchor = overdue && getTaskCalendarAnchorDate(overdue, mode)
  return anchor ? startOfDay(anchor) : null
}

/**
 * The due date a task gets when dropped on a day: that day at the task's present time of day,
 * or at the current hour and minute for a task without a due date. Null for an unreadable key.
 */
export function getDueDateForCalendarDrop(task: Task, targetKey: string, now: Date = new Date()): Date | null {
  const day = parseDateKey(targetKey)
  if (!day) return null
  const due = readTime(task.due_date)
  const [hours, minutes, seconds, milliseconds] = due
    ? [due.getHours(), due.getMinutes(), due.getSeconds(), due.getMilliseconds()]
    : [now.getHours(), now.getMinutes(), 0, 0]
  return new Date(day.getFullYear(), day.getMonth(), day.getDate(), hours, minutes, seconds, milliseconds)
}

// One pass over the loaded tasks gathering every count the dashboard's figures are made of:
// each task is looked at once and each of its time stamps read once.
import { isPersonalTask, isTaskOverdue } from '../tasks/labels'
import type { Task } from '../tasks/models'
import { axisDayFinder, sevenDayAxis, type SevenDayAxis } from './sevenDays'

export interface ProjectProgress {
  total: number
  done: number
}

export interface TaskTally {
  axis: SevenDayAxis
  /** The counts below are over project tasks, except `openDailyTodos`. */
  projectTasks: number
  byStatus: Map<string, number>
  byPriority: Map<string, number>
  withoutDue: number
  overdue: number
  /** Personal to-dos and tasks whose project is missing, not done. */
  openDailyTodos: number
  perProject: Map<string, ProjectProgress>
  /** Per day of `axis`: created, finished (done, by last change) and changed tasks. */
  created: number[]
  done: number[]
  workload: number[]
  /** The most recently changed tasks, newest first; equal times keep list order. */
  latest: Task[]
}

export const FEED_SIZE = 8

function timeOf(text: string | null | undefined): number {
  return text ? Date.parse(text) : Number.NaN
}

function increment(counts: Map<string, number>, key: string): void {
  counts.set(key, (counts.get(key) ?? 0) + 1)
}

/** Keeps the `limit` latest entries in a short sorted list instead of sorting every task. */
function keepLatest(kept: { task: Task; time: number }[], task: Task, time: number, limit: number): void {
  if (kept.length === limit && !(time > kept[limit - 1].time)) return
  let at = kept.length
  while (at > 0 && kept[at - 1].time < time) at -= 1
  kept.splice(at, 0, { task, time })
  if (kept.length > limit) kept.pop()
}

export function tallyTasks(tasks: readonly Task[], now: Date = new Date()): TaskTally {
  const axis = sevenDayAxis(now)
  const dayOf = axisDayFinder(axis)
  const nowTime = now.getTime()
  const tally: TaskTally = {
    axis,
    projectTasks: 0,
    byStatus: new Map(),
    byPriority: new Map(),
    withoutDue: 0,
    overdue: 0,
    openDailyTodos: 0,
    perProject: new Map(),
    created: axis.days.map(() => 0),
    done: axis.days.map(() => 0),
    workload: axis.days.map(() => 0),
    latest: [],
  }
  const latest: { task: Task; time: number }[] = []
  for (const task of tasks) {
    const done = task.status === 'done'
    if (isPersonalTask(task)) {
      if (!done) tally.openDailyTodos += 1
      continue
    }
    tally.projectTasks += 1
    increment(tally.byStatus, task.status)
    increment(tally.byPriority, task.priority)
    if (!task.due_date) tally.withoutDue += 1
    if (isTaskOverdue(task, nowTime)) tally.overdue += 1

    const id = task.project_id as string
    const progress = tally.perProject.get(id)
    if (progress) {
      progress.total += 1
      if (done) progress.done += 1
    } else tally.perProject.set(id, { total: 1, done: done ? 1 : 0 })

    const createdDay = dayOf(timeOf(task.created_at))
    if (createdDay >= 0) tally.created[createdDay] += 1
    const updated = timeOf(task.updated_at)
    const updatedDay = dayOf(updated)
    if (updatedDay >= 0) {
      tally.workload[updatedDay] += 1
      if (done) tally.done[updatedDay] += 1
    }
    keepLatest(latest, task, Number.isNaN(updated) ? Number.NEGATIVE_INFINITY : updated, FEED_SIZE)
  }
  tally.latest = latest.map((entry) => entry.task)
  return tally
}

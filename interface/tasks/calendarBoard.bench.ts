// Calendar board model with 5,000 tasks over 200 projects: everything the month view derives
// after a change of the tasks, and one navigation step (a new month's cells over the same
// tasks). The target is one frame (16 ms). Run with `npx vitest bench --run tasks/calendarBoard.bench.ts`;
// the rendered grid is measured in Chromium by e2e/bench/dashboard-calendar.mjs.
import { bench, describe } from 'vitest'
import { addMonths, monthGridDays, toCalendarCells } from './calendarGrid'
import {
  buildCalendarTaskMap,
  futureTasks,
  narrowByQuickFilter,
  narrowBySearch,
  narrowBySource,
  quickFilterOptions,
  sourceOptions,
  tasksOfMode,
  unscheduledTasks,
} from './calendarPlacement'
import type { Task, TaskStatus } from './models'
import { makeTask, projectTask } from './testTasks'

const DAY = 86_400_000
const NOW = new Date()
const STATUSES: TaskStatus[] = ['todo', 'in_progress', 'done']

function makeTasks(): Task[] {
  return Array.from({ length: 5000 }, (_, i) => {
    const fields = {
      id: `t${i}`,
      title: `任务 ${i}`,
      status: STATUSES[i % 3],
      priority: ['low', 'medium', 'high', 'urgent'][i % 4],
      due_date: i % 9 === 0 ? null : new Date(NOW.getTime() + ((i % 60) - 30) * DAY + (i % 24) * 3_600_000).toISOString(),
    }
    return i % 4 === 0 ? makeTask(fields) : projectTask({ ...fields, project_id: `p${i % 200}` })
  })
}

const month = new Date(NOW.getFullYear(), NOW.getMonth(), 1)
const selected = new Date(NOW.getFullYear(), NOW.getMonth(), NOW.getDate())

function derive(tasks: Task[], shownMonth: Date) {
  const visible = tasksOfMode(tasks, 'active')
  const scoped = narrowBySource(visible, 'all')
  const filtered = narrowBySearch(narrowByQuickFilter(scoped, 'active', 'all', NOW), '')
  sourceOptions(visible)
  quickFilterOptions(scoped, 'active', NOW)
  const map = buildCalendarTaskMap(filtered, 'active')
  unscheduledTasks(filtered, 'active')
  futureTasks(filtered, 'active', selected)
  return { map, cells: toCalendarCells(monthGridDays(shownMonth), shownMonth, NOW, map) }
}

// Fresh records each round, as after a reload, so no per-record cache is warm.
let fresh = makeTasks()
const loaded = makeTasks()
const { map } = derive(loaded, month)
let step = 0

describe('calendar board, 5,000 tasks over 200 projects', () => {
  bench(
    'derive the month view after a reload',
    () => {
      derive(fresh, month)
    },
    { setup: () => void (fresh = makeTasks()) },
  )

  bench('one navigation step (next month cells)', () => {
    const shown = addMonths(month, (step++ % 3) + 1)
    toCalendarCells(monthGridDays(shown), shown, NOW, map)
  })
})

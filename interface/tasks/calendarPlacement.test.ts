import { afterAll, describe, expect, it } from 'vitest'
import { dateKey, monthGridDays, toCalendarCells, weekDays } from './calendarGrid'
import {
  buildCalendarTaskMap,
  firstOverdueDay,
  futureTasks,
  getDueDateForCalendarDrop,
  getTaskCalendarAnchorDate,
  narrowByQuickFilter,
  narrowBySearch,
  quickFilterForMode,
  quickFilterOptions,
  recentlyCompletedTasks,
  sortCalendarTasks,
  sourceOptions,
  tasksOfMode,
  unscheduledTasks,
  type BoardMode,
  type QuickFilter,
} from './calendarPlacement'
import type { Task } from './models'
import { makeTask, projectTask } from './testTasks'

const ZONES = ['UTC', 'Asia/Shanghai', 'America/Los_Angeles', 'Europe/Berlin', 'Pacific/Kiritimati']
const originalZone = process.env.TZ
afterAll(() => {
  if (originalZone === undefined) delete process.env.TZ
  else process.env.TZ = originalZone
})

// Local instants, so each case means the same wall-clock time in every zone.
function at(month: number, date: number, hour = 9, minute = 0, second = 0): string {
  return new Date(2024, month - 1, date, hour, minute, second).toISOString()
}

function ids(tasks: readonly Task[]): string[] {
  return tasks.map((task) => task.id)
}

// "Now" is Wednesday 8 May 2024, 10:00 local time.
const now = () => new Date(2024, 4, 8, 10, 0)

describe.each(ZONES)('placement in %s', (zone) => {
  const zoned = <T>(build: () => T) => {
    process.env.TZ = zone
    return build()
  }

  // Fields are built inside each case, once its zone is in force.
  it.each<[string, () => Partial<Task>, BoardMode, string | null]>([
    ['due at 00:00', () => ({ due_date: at(5, 10, 0, 0) }), 'active', '2024-05-10'],
    ['due at 23:59', () => ({ due_date: at(5, 10, 23, 59, 59) }), 'active', '2024-05-10'],
    ['due at 00:00 on the first of the next month', () => ({ due_date: at(6, 1, 0, 0) }), 'active', '2024-06-01'],
    ['without due date', () => ({ due_date: null }), 'active', null],
    ['with an unreadable due date', () => ({ due_date: 'someday' }), 'active', null],
    ['finished on 5 May, due 1 May', () => ({ status: 'done', completed_at: at(5, 5, 18), due_date: at(5, 1) }), 'completed', '2024-05-05'],
    ['finished, no completion time', () => ({ status: 'done', due_date: at(5, 1, 23, 59) }), 'completed', '2024-05-01'],
    ['finished, only changed', () => ({ status: 'done', updated_at: at(5, 3, 0, 0) }), 'completed', '2024-05-03'],
    ['finished, only created', () => ({ status: 'done', updated_at: '', created_at: at(4, 30, 23, 59) }), 'completed', '2024-04-30'],
  ])('a task %s sits on its local day (%s)', (_name, fields, mode, key) => {
    const anchor = zoned(() => getTaskCalendarAnchorDate(makeTask({ id: 't', ...fields() }), mode))
    expect(anchor ? dateKey(anchor) : null).toBe(key)
  })

  it('lays tasks on the month grid and the week, and lists the unscheduled ones', () => {
    const tasks = [
      makeTask({ id: 'midnight', due_date: at(5, 10, 0, 0) }),
      makeTask({ id: 'late', due_date: at(5, 10, 23, 59) }),
      makeTask({ id: 'april', due_date: at(4, 29, 12) }),
      makeTask({ id: 'june', due_date: at(6, 10, 0, 0) }),
      makeTask({ id: 'open' }),
      makeTask({ id: 'finished', status: 'done', due_date: at(5, 10, 8) }),
    ]
    const { month, week, unscheduled } = zoned(() => {
      const map = buildCalendarTaskMap(tasksOfMode(tasks, 'active'), 'active')
      const place = (days: Date[]) =>
        Object.fromEntries(
          toCalendarCells(days, new Date(2024, 4, 1), now(), map)
            .filter((cell) => cell.tasks.length > 0)
            .map((cell) => [cell.dateKey, [ids(cell.tasks), cell.inCurrentMonth, cell.isToday]]),
        )
      return {
        month: place(monthGridDays(new Date(2024, 4, 1))),
        week: place(weekDays(new Date(2024, 4, 8))),
        unscheduled: ids(unscheduledTasks(tasksOfMode(tasks, 'active'), 'active')),
      }
    })
    expect(month).toEqual({
      '2024-04-29': [['april'], false, false],
      '2024-05-10': [['midnight', 'late'], true, false],
    })
    expect(week).toEqual({ '2024-05-10': [['midnight', 'late'], true, false] })
    expect(unscheduled).toEqual(['open'])
  })

  it.each<[QuickFilter, string[]]>([
    ['all', ['monday', 'earlier-today', 'later-today', 'sunday-late', 'next-monday', 'last-sunday', 'june', 'open']],
    ['today', ['earlier-today', 'later-today']],
    ['this_week', ['monday', 'earlier-today', 'later-today', 'sunday-late']],
    ['overdue', ['monday', 'earlier-today', 'last-sunday']],
    ['unscheduled', ['open']],
  ])('the active quick filter %s keeps %j', (filter, expected) => {
    const tasks = [
      makeTask({ id: 'monday', due_date: at(5, 6, 0, 0) }),
      makeTask({ id: 'earlier-today', due_date: at(5, 8, 9, 59) }),
      makeTask({ id: 'later-today', due_date: at(5, 8, 10, 1) }),
      makeTask({ id: 'sunday-late', due_date: at(5, 12, 23, 30) }),
      makeTask({ id: 'next-monday', due_date: at(5, 13, 0, 0) }),
      makeTask({ id: 'last-sunday', due_date: at(5, 5, 23, 59) }),
      makeTask({ id: 'june', due_date: at(6, 1, 0, 0) }),
      makeTask({ id: 'open' }),
    ]
    expect(zoned(() => ids(narrowByQuickFilter(tasks, 'active', filter, now())))).toEqual(expected)
  })

  it('counts the quick filters of each mode over the source scope', () => {
    const active = [
      makeTask({ id: 'a', due_date: at(5, 8, 8) }),
      makeTask({ id: 'b', due_date: at(5, 11) }),
      makeTask({ id: 'c' }),
    ]
    const done = [
      makeTask({ id: 'd', status: 'done', completed_at: at(5, 8, 9) }),
      makeTask({ id: 'e', status: 'done', completed_at: at(5, 1) }),
      makeTask({ id: 'f', status: 'done', completed_at: at(4, 30, 23, 59) }),
    ]
    const counts = (tasks: Task[], mode: BoardMode) =>
      zoned(() => quickFilterOptions(tasks, mode, now()).map((option) => `${option.label}${option.count}`))
    expect(counts(active, 'active')).toEqual(['全部3', '今天1', '本周2', '逾期1', '无日期1'])
    expect(counts(done, 'completed')).toEqual(['全部3', '今天1', '本周1', '本月2'])
    expect(zoned(() => ids(narrowByQuickFilter(done, 'completed', 'overdue', now())))).toEqual([])
  })
})

describe('order within a day', () => {
  it('puts urgent before high at the same instant and keeps the service order otherwise', () => {
    const due = at(5, 10, 14)
    const tasks = [
      makeTask({ id: 'medium-1', due_date: due, priority: 'medium' }),
      makeTask({ id: 'high', due_date: due, priority: 'high' }),
      makeTask({ id: 'unknown', due_date: due, priority: 'whatever' }),
      makeTask({ id: 'urgent', due_date: due, priority: 'urgent' }),
      makeTask({ id: 'medium-2', due_date: due, priority: 'medium' }),
      makeTask({ id: 'earlier', due_date: at(5, 10, 9), priority: 'low' }),
    ]
    expect(ids(sortCalendarTasks(tasks, 'active'))).toEqual(['earlier', 'urgent', 'high', 'medium-1', 'medium-2', 'unknown'])
  })

  it('puts open work before finished work, then orders by due date, else creation', () => {
    const tasks = [
      makeTask({ id: 'done-early', status: 'done', due_date: at(5, 1) }),
      makeTask({ id: 'created-late', created_at: at(5, 9) }),
      makeTask({ id: 'due-mid', due_date: at(5, 5) }),
      makeTask({ id: 'created-early', created_at: at(5, 2) }),
    ]
    expect(ids(sortCalendarTasks(tasks, 'active'))).toEqual(['created-early', 'due-mid', 'created-late', 'done-early'])
  })

  it('reviews finished work latest first', () => {
    const tasks = [
      makeTask({ id: 'morning', status: 'done', completed_at: at(5, 5, 8) }),
      makeTask({ id: 'evening', status: 'done', completed_at: at(5, 5, 20) }),
      makeTask({ id: 'noon', status: 'done', completed_at: at(5, 5, 12) }),
    ]
    expect(ids(sortCalendarTasks(tasks, 'completed'))).toEqual(['evening', 'noon', 'morning'])
  })
})

describe('lists and options', () => {
  it('lists tasks after the end of the selected day as future work', () => {
    const tasks = [
      makeTask({ id: 'same-day-late', due_date: at(5, 8, 23, 59, 59) }),
      makeTask({ id: 'next-day', due_date: at(5, 9, 0, 0) }),
      makeTask({ id: 'earlier', due_date: at(5, 1) }),
      makeTask({ id: 'open' }),
    ]
    expect(ids(futureTasks(tasks, 'active', new Date(2024, 4, 8)))).toEqual(['next-day'])
  })

  it('keeps every finished task on a day, so nothing is unscheduled in review', () => {
    const finished = [makeTask({ id: 'a', status: 'done' }), makeTask({ id: 'b', status: 'done', completed_at: at(5, 2) })]
    expect(unscheduledTasks(finished, 'completed')).toEqual([])
    expect(ids(narrowByQuickFilter(finished, 'completed', 'unscheduled', now()))).toEqual(['a'])
  })

  it('lists up to twelve finished tasks outside the selected day, latest first', () => {
    const finished = Array.from({ length: 15 }, (_, i) =>
      makeTask({ id: `d${i + 1}`, status: 'done', completed_at: at(5, i + 1, 12) }),
    )
    const recent = recentlyCompletedTasks(finished, new Date(2024, 4, 14))
    expect(ids(recent)).toEqual(['d15', 'd13', 'd12', 'd11', 'd10', 'd9', 'd8', 'd7', 'd6', 'd5', 'd4', 'd3'])
  })

  it('counts sources over the tasks of the mode', () => {
    const tasks = [makeTask({ id: 'p' }), projectTask({ id: 'q' }), projectTask({ id: 'r' })]
    expect(sourceOptions(tasks)).toEqual([
      { label: '全部', value: 'all', count: 3 },
      { label: '日常', value: 'personal', count: 1 },
      { label: '项目', value: 'project', count: 2 },
    ])
    expect(ids(tasksOfMode([...tasks, makeTask({ id: 'd', status: 'done' })], 'completed'))).toEqual(['d'])
  })

  it('searches title, description, project and people, case-insensitively', () => {
    const tasks = [
      projectTask({ id: 'by-project' }),
      makeTask({ id: 'by-assignee', assignee_name: 'Alice' }),
      makeTask({ id: 'by-description', description: '联调 API' }),
      makeTask({ id: 'other' }),
    ]
    expect(ids(narrowBySearch(tasks, '  官网 '))).toEqual(['by-project'])
    expect(ids(narrowBySearch(tasks, 'ALICE'))).toEqual(['by-assignee'])
    expect(ids(narrowBySearch(tasks, 'api'))).toEqual(['by-description'])
    expect(narrowBySearch(tasks, '   ')).toHaveLength(4)
  })

  it('selects the day of the first overdue task in list order', () => {
    const tasks = [
      makeTask({ id: 'future', due_date: at(5, 20) }),
      makeTask({ id: 'late', due_date: at(5, 3, 18) }),
      makeTask({ id: 'later', due_date: at(5, 1) }),
    ]
    expect(firstOverdueDay(tasks, 'active', now())).toEqual(new Date(2024, 4, 3))
    expect(firstOverdueDay(tasks.slice(0, 1), 'active', now())).toBeNull()
  })

  it.each<[QuickFilter, BoardMode, QuickFilter]>([
    ['overdue', 'completed', 'all'],
    ['unscheduled', 'completed', 'all'],
    ['this_month', 'active', 'all'],
    ['this_week', 'completed', 'this_week'],
    ['today', 'active', 'today'],
  ])('the filter %s in mode %s becomes %s', (filter, mode, expected) => {
    expect(quickFilterForMode(filter, mode)).toBe(expected)
  })
})

type Parts = [number, number, number, number?, number?, number?, number?]
function local(parts: Parts | null): Date | null {
  if (!parts) return null
  const [year, month, day, hour = 0, minute = 0, second = 0, ms = 0] = parts
  return new Date(year, month, day, hour, minute, second, ms)
}

describe.each(ZONES)('the due date of a drop in %s', (zone) => {
  // Dates are given as local parts and built inside each case, once its zone is in force.
  it.each<[string, Parts | null, string, Parts, Parts | null]>([
    ['keeps the time of day to the millisecond', [2024, 4, 3, 14, 20, 5, 7], '2024-05-10', [2024, 4, 10, 9, 41, 30], [2024, 4, 10, 14, 20, 5, 7]],
    ['uses the current hour and minute without a due date', null, '2024-05-10', [2024, 4, 10, 9, 41, 30], [2024, 4, 10, 9, 41]],
    ['keeps the wall-clock time across a daylight-saving change', [2024, 2, 5, 10, 30], '2024-03-12', [2024, 2, 12], [2024, 2, 12, 10, 30]],
    ['moves across the year end', [2024, 11, 31, 23, 59], '2025-01-02', [2025, 0, 1], [2025, 0, 2, 23, 59]],
    ['refuses an unreadable day', null, 'someday', [2024, 4, 10], null],
  ])('%s', (_name, due, key, clock, expected) => {
    process.env.TZ = zone
    const task = makeTask({ id: 't', due_date: local(due)?.toISOString() ?? null })
    expect(getDueDateForCalendarDrop(task, key, local(clock)!)).toEqual(local(expected))
  })
})

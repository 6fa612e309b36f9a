import { mount } from '@vue/test-utils'
import { afterEach, describe, expect, it } from 'vitest'
import { defineComponent, h, nextTick, shallowRef } from 'vue'
import { dateKey } from './calendarGrid'
import type { Task } from './models'
import { makeTask, projectTask } from './testTasks'
import { useCalendarBoardModel } from './useCalendarBoardModel'
import { BOARD_MODE_KEY, useCalendarBoardState } from './useCalendarBoardState'
import { useCalendarNavigation } from './useCalendarNavigation'

// Wednesday 8 May 2024, 10:00 local time.
const NOW = new Date(2024, 4, 8, 10, 0)
const clock = () => NOW

function at(month: number, day: number, hour = 9): string {
  return new Date(2024, month - 1, day, hour).toISOString()
}

function mountBoard(tasks: Task[] = []) {
  let exposed!: ReturnType<typeof setup>
  function setup() {
    const inputs = useCalendarBoardState(shallowRef(tasks), NOW)
    const model = useCalendarBoardModel(inputs, clock)
    const navigation = useCalendarNavigation(inputs, model, clock)
    return { inputs, model, navigation }
  }
  mount(
    defineComponent({
      setup() {
        exposed = setup()
        return () => h('div')
      },
    }),
  )
  return exposed
}

const keyOf = (date: Date) => dateKey(date)

afterEach(() => localStorage.clear())

describe('calendar board state', () => {
  it.each([
    ['completed', 'completed'],
    ['active', 'active'],
    ['archive', 'active'],
  ])('a stored mode %s opens the board in %s', (stored, expected) => {
    localStorage.setItem(BOARD_MODE_KEY, stored)
    expect(mountBoard().inputs.boardMode.value).toBe(expected)
  })

  it('opens on this month and today, remembers the mode and drops filters the mode lacks', async () => {
    const { inputs } = mountBoard()
    expect([keyOf(inputs.calendarMonth.value), keyOf(inputs.selectedCalendarDate.value)]).toEqual(['2024-05-01', '2024-05-08'])
    inputs.quickFilter.value = 'overdue'
    inputs.boardMode.value = 'completed'
    await nextTick()
    expect(localStorage.getItem(BOARD_MODE_KEY)).toBe('completed')
    expect(inputs.quickFilter.value).toBe('all')
    inputs.quickFilter.value = 'this_week'
    inputs.boardMode.value = 'active'
    await nextTick()
    expect(inputs.quickFilter.value).toBe('this_week')
  })
})

describe('calendar board model', () => {
  const tasks = [
    makeTask({ id: 'today-personal', due_date: at(5, 8, 8) }),
    projectTask({ id: 'today-project', due_date: at(5, 8, 15), priority: 'urgent' }),
    projectTask({ id: 'later', due_date: at(5, 20), title: '发布会' }),
    makeTask({ id: 'open' }),
    makeTask({ id: 'finished', status: 'done', completed_at: at(5, 7) }),
  ]

  it('derives lists, counts and titles from the inputs', async () => {
    const { inputs, model } = mountBoard(tasks)
    expect(model.visibleTasks.value.map((task) => task.id)).toEqual(['today-personal', 'today-project', 'later', 'open'])
    expect(model.sourceOptions.value.map((option) => option.count)).toEqual([4, 2, 2])
    expect(model.quickFilterOptions.value.map((option) => option.count)).toEqual([4, 2, 2, 1, 1])
    expect(model.selectedDateTasks.value.map((task) => task.id)).toEqual(['today-personal', 'today-project'])
    expect(model.futureTasks.value.map((task) => task.id)).toEqual(['later'])
    expect(model.unscheduledTasks.value.map((task) => task.id)).toEqual(['open'])
    expect(model.calendarCells.value).toHaveLength(42)
    expect(model.weekTimelineCells.value.map((cell) => cell.dateKey)[0]).toBe('2024-05-06')
    expect(model.calendarTitle.value).toBe('2024年5月')
    expect(model.selectedCalendarLabel.value).toBe('2024年5月8日星期三')

    inputs.searchKeyword.value = '发布'
    inputs.sourceFilter.value = 'project'
    await nextTick()
    expect(model.filteredTasks.value.map((task) => task.id)).toEqual(['later'])
    // The search narrows the lists but not the counts.
    expect(model.quickFilterOptions.value[0].count).toBe(2)

    inputs.boardMode.value = 'completed'
    inputs.searchKeyword.value = ''
    inputs.sourceFilter.value = 'all'
    await nextTick()
    expect(model.filteredTasks.value.map((task) => task.id)).toEqual(['finished'])
    expect(model.calendarTaskMap.value.get('2024-05-07')?.map((task) => task.id)).toEqual(['finished'])
  })

  it('gives a dropped task the day at its time, or the current minute', () => {
    const { model } = mountBoard()
    const due = model.getDueDateForCalendarDrop(makeTask({ id: 'x', due_date: new Date(2024, 4, 3, 14, 20, 5).toISOString() }), '2024-05-10')
    expect(due).toEqual(new Date(2024, 4, 10, 14, 20, 5))
    expect(model.getDueDateForCalendarDrop(makeTask({ id: 'y' }), '2024-05-20')).toEqual(new Date(2024, 4, 20, 10, 0))
  })
})

describe('calendar navigation', () => {
  it('steps, selects and returns to today', () => {
    const { inputs, model, navigation } = mountBoard()
    navigation.handleCalendarDateSelect(new Date(2024, 5, 3, 17))
    expect([keyOf(inputs.calendarMonth.value), model.selectedCalendarDateKey.value]).toEqual(['2024-06-01', '2024-06-03'])
    navigation.navigateCalendar(-1)
    expect([keyOf(inputs.calendarMonth.value), model.selectedCalendarDateKey.value]).toEqual(['2024-05-01', '2024-05-01'])
    navigation.setCalendarViewMode('week')
    navigation.navigateCalendar(-1)
    expect([keyOf(inputs.calendarMonth.value), model.selectedCalendarDateKey.value]).toEqual(['2024-04-01', '2024-04-24'])
    expect(model.calendarTitle.value).toBe('2024年4月22日 - 4月28日')
    navigation.goToToday()
    expect([keyOf(inputs.calendarMonth.value), model.selectedCalendarDateKey.value]).toEqual(['2024-05-01', '2024-05-08'])
  })

  it('moves the view for the quick filters that name a time', () => {
    const tasks = [makeTask({ id: 'future', due_date: at(5, 30) }), makeTask({ id: 'late', due_date: at(4, 2) })]
    const { inputs, model, navigation } = mountBoard(tasks)
    navigation.handleCalendarDateSelect(new Date(2024, 6, 1))
    navigation.setQuickFilter('this_week')
    expect([inputs.calendarViewMode.value, model.selectedCalendarDateKey.value]).toEqual(['week', '2024-05-08'])
    navigation.setQuickFilter('overdue')
    expect([keyOf(inputs.calendarMonth.value), model.selectedCalendarDateKey.value]).toEqual(['2024-04-01', '2024-04-02'])
    navigation.setQuickFilter('unscheduled')
    expect(model.selectedCalendarDateKey.value).toBe('2024-04-02')
    navigation.setQuickFilter('this_month')
    expect([inputs.calendarViewMode.value, model.selectedCalendarDateKey.value]).toEqual(['month', '2024-05-08'])
    expect(inputs.quickFilter.value).toBe('this_month')
  })

  it('scrolls the selected day into view, at once first and smoothly afterwards', async () => {
    const { navigation } = mountBoard()
    await nextTick()
    const board = document.createElement('div')
    const calls: [string, ScrollIntoViewOptions][] = []
    for (const key of ['2024-05-08', '2024-05-09']) {
      const cell = document.createElement('div')
      cell.dataset.dateKey = key
      cell.scrollIntoView = (options) => calls.push([key, options as ScrollIntoViewOptions])
      board.append(cell)
    }
    navigation.calendarBoardRef.value = board
    await nextTick()
    await nextTick()
    navigation.handleCalendarDateSelect(new Date(2024, 4, 9))
    await nextTick()
    await nextTick()
    expect(calls).toEqual([
      ['2024-05-08', { block: 'nearest', inline: 'center', behavior: 'auto' }],
      ['2024-05-09', { block: 'nearest', inline: 'center', behavior: 'smooth' }],
    ])
  })
})

// What the calendar board shows, derived from its inputs; every value follows every input.
import { computed } from 'vue'
import {
  calendarTitle as titleOf,
  dateKey,
  monthGridDays,
  selectedCalendarLabel as labelOf,
  toCalendarCells,
  weekDays,
} from './calendarGrid'
import {
  buildCalendarTaskMap,
  futureTasks as futureOf,
  getDueDateForCalendarDrop as dropDate,
  narrowByQuickFilter,
  narrowBySearch,
  narrowBySource,
  quickFilterOptions as quickOptionsOf,
  sourceOptions as sourceOptionsOf,
  tasksOfMode,
  unscheduledTasks as unscheduledOf,
} from './calendarPlacement'
import type { Task } from './models'
import type { CalendarBoardInputs } from './useCalendarBoardState'

/** The clock is read when a value is computed; tests pass their own. */
export type Clock = () => Date

export function useCalendarBoardModel(inputs: CalendarBoardInputs, clock: Clock = () => new Date()) {
  const { boardMode, sourceFilter, quickFilter, searchKeyword, calendarViewMode, calendarMonth, selectedCalendarDate } =
    inputs
  const position = computed(() => ({ month: calendarMonth.value, selected: selectedCalendarDate.value }))

  const visibleTasks = computed(() => tasksOfMode(inputs.tasks.value, boardMode.value))
  const sourceScopedTasks = computed(() => narrowBySource(visibleTasks.value, sourceFilter.value))
  const filteredTasks = computed(() =>
    narrowBySearch(
      narrowByQuickFilter(sourceScopedTasks.value, boardMode.value, quickFilter.value, clock()),
      searchKeyword.value,
    ),
  )
  const sourceOptions = computed(() => sourceOptionsOf(visibleTasks.value))
  const quickFilterOptions = computed(() => quickOptionsOf(sourceScopedTasks.value, boardMode.value, clock()))
  const calendarTaskMap = computed(() => buildCalendarTaskMap(filteredTasks.value, boardMode.value))

  const calendarCells = computed(() =>
    toCalendarCells(monthGridDays(calendarMonth.value), calendarMonth.value, clock(), calendarTaskMap.value),
  )
  const weekCells = computed(() =>
    toCalendarCells(weekDays(selectedCalendarDate.value), calendarMonth.value, clock(), calendarTaskMap.value),
  )
  const selectedCalendarDateKey = computed(() => dateKey(selectedCalendarDate.value))
  const selectedDateTasks = computed(() => calendarTaskMap.value.get(selectedCalendarDateKey.value) ?? [])
  const unscheduledTasks = computed(() => unscheduledOf(filteredTasks.value, boardMode.value))
  const futureTasks = computed(() => futureOf(filteredTasks.value, boardMode.value, selectedCalendarDate.value))
  const calendarTitle = computed(() => titleOf(calendarViewMode.value, position.value))
  const selectedCalendarLabel = computed(() => labelOf(selectedCalendarDate.value))

  function getDueDateForCalendarDrop(task: Task, targetKey: string): Date | null {
    return dropDate(task, targetKey, clock())
  }

  return {
    visibleTasks,
    sourceScopedTasks,
    filteredTasks,
    sourceOptions,
    quickFilterOptions,
    calendarTaskMap,
    calendarCells,
    weekCells,
    weekTimelineCells: weekCells,
    selectedCalendarDateKey,
    selectedDateTasks,
    unscheduledTasks,
    futureTasks,
    calendarTitle,
    selectedCalendarLabel,
    getDueDateForCalendarDrop,
  }
}

export type CalendarBoardModel = ReturnType<typeof useCalendarBoardModel>

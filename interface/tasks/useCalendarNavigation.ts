// How the user moves through the calendar board, and keeping the selected day in sight.
import { nextTick, onMounted, ref, watch } from 'vue'
import {
  positionForViewMode,
  selectDay,
  stepPosition,
  todayPosition,
  type CalendarPosition,
  type CalendarViewMode,
} from './calendarGrid'
import { firstOverdueDay, type QuickFilter } from './calendarPlacement'
import type { Clock, CalendarBoardModel } from './useCalendarBoardModel'
import type { CalendarBoardInputs } from './useCalendarBoardState'

export function useCalendarNavigation(
  inputs: CalendarBoardInputs,
  model: Pick<CalendarBoardModel, 'selectedCalendarDateKey' | 'selectedDateTasks' | 'sourceScopedTasks'>,
  clock: Clock = () => new Date(),
) {
  const { calendarMonth, selectedCalendarDate, calendarViewMode, quickFilter, boardMode } = inputs
  const calendarBoardRef = ref<HTMLElement | null>(null)

  function moveTo(position: CalendarPosition): void {
    calendarMonth.value = position.month
    selectedCalendarDate.value = position.selected
  }

  function current(): CalendarPosition {
    return { month: calendarMonth.value, selected: selectedCalendarDate.value }
  }

  function handleCalendarDateSelect(date: Date): void {
    moveTo(selectDay(current(), date))
  }

  function setCalendarViewMode(mode: CalendarViewMode): void {
    calendarViewMode.value = mode
    moveTo(positionForViewMode(current(), mode))
  }

  function goToToday(): void {
    moveTo(todayPosition(clock()))
  }

  function navigateCalendar(step: number): void {
    moveTo(stepPosition(current(), calendarViewMode.value, step))
  }

  function setQuickFilter(value: QuickFilter): void {
    quickFilter.value = value
    if (value === 'today') goToToday()
    else if (value === 'this_week') {
      setCalendarViewMode('week')
      goToToday()
    } else if (value === 'this_month') {
      setCalendarViewMode('month')
      goToToday()
    } else if (value === 'overdue') {
      const day = firstOverdueDay(model.sourceScopedTasks.value, boardMode.value, clock())
      if (day) handleCalendarDateSelect(day)
    }
  }

  // The first scroll jumps (the page just opened); later ones glide.
  let scrolledOnce = false
  async function revealSelectedDay(): Promise<void> {
    await nextTick()
    const board = calendarBoardRef.value
    const target = board?.querySelector<HTMLElement>(`[data-date-key="${model.selectedCalendarDateKey.value}"]`)
    if (!target) return
    target.scrollIntoView({ block: 'nearest', inline: 'center', behavior: scrolledOnce ? 'smooth' : 'auto' })
    scrolledOnce = true
  }

  watch(
    [
      model.selectedCalendarDateKey,
      calendarMonth,
      calendarViewMode,
      () => model.selectedDateTasks.value[0]?.id,
      calendarBoardRef,
    ],
    revealSelectedDay,
  )
  onMounted(revealSelectedDay)

  return { calendarBoardRef, handleCalendarDateSelect, setCalendarViewMode, goToToday, navigateCalendar, setQuickFilter }
}

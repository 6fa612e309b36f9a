// The calendar board's inputs, fresh on every opening except the remembered mode.
import { ref, watch, type Ref } from 'vue'
import { readStoredChoice, writeStoredChoice } from '../core/storedChoice'
import { todayPosition, type CalendarViewMode } from './calendarGrid'
import { BOARD_MODES, quickFilterForMode, type BoardMode, type QuickFilter } from './calendarPlacement'
import type { Task } from './models'
import type { SourceFilter } from './todoBoard'

export const BOARD_MODE_KEY = 'desktop.board.calendar.mode'

export interface CalendarBoardInputs {
  boardMode: Ref<BoardMode>
  sourceFilter: Ref<SourceFilter>
  quickFilter: Ref<QuickFilter>
  searchKeyword: Ref<string>
  calendarViewMode: Ref<CalendarViewMode>
  /** First day of the shown month, 00:00 local. */
  calendarMonth: Ref<Date>
  /** The selected day, 00:00 local. */
  selectedCalendarDate: Ref<Date>
  /** The loaded tasks, owned by the page's data. */
  tasks: Readonly<Ref<readonly Task[]>>
}

export function useCalendarBoardState(tasks: Readonly<Ref<readonly Task[]>>, now: Date = new Date()): CalendarBoardInputs {
  const today = todayPosition(now)
  const inputs: CalendarBoardInputs = {
    boardMode: ref(readStoredChoice(BOARD_MODE_KEY, BOARD_MODES, 'active')),
    sourceFilter: ref('all'),
    quickFilter: ref('all'),
    searchKeyword: ref(''),
    calendarViewMode: ref('month'),
    calendarMonth: ref(today.month),
    selectedCalendarDate: ref(today.selected),
    tasks,
  }
  watch(inputs.boardMode, (mode) => {
    writeStoredChoice(BOARD_MODE_KEY, mode)
    inputs.quickFilter.value = quickFilterForMode(inputs.quickFilter.value, mode)
  })
  return inputs
}

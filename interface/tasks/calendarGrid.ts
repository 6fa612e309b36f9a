// Local calendar days for the calendar board: the month grid, the week, the titles and how the
// user steps through them. Days are built from calendar parts (never by adding 24 h), so
// daylight-saving changes and month ends move no day. Weeks run Monday to Sunday.
import { formatDateOnly, parseDateOnly, startOfToday } from '../projects/dateOnly'
import type { Task } from './models'

export type CalendarViewMode = 'month' | 'week'

export interface CalendarCell {
  date: Date
  dateKey: string
  inCurrentMonth: boolean
  isToday: boolean
  tasks: Task[]
}

/** Where the board stands: the shown month (its first day) and the selected day (00:00). */
export interface CalendarPosition {
  month: Date
  selected: Date
}

const MONTH_GRID_DAYS = 42
const WEEK_DAYS = 7

// Written from the date's own local parts: the texts follow the zone the date was built in.
const WEEKDAY_NAMES = ['星期日', '星期一', '星期二', '星期三', '星期四', '星期五', '星期六']

function twoDigits(value: number): string {
  return String(value).padStart(2, '0')
}

function monthDayText(date: Date): string {
  return `${date.getMonth() + 1}月${date.getDate()}日`
}

function longDateText(date: Date): string {
  return `${date.getFullYear()}年${monthDayText(date)}`
}

/** The local day written as YYYY-MM-DD. */
export function dateKey(date: Date): string {
  return formatDateOnly(date) as string
}

/** Local midnight of a date key; null when the key is unreadable. */
export function parseDateKey(key: string): Date | null {
  return parseDateOnly(key)
}

export function startOfDay(date: Date): Date {
  return startOfToday(date)
}

/** The last instant of the day, 23:59:59.999. */
export function endOfDay(date: Date): Date {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate(), 23, 59, 59, 999)
}

export function addDays(date: Date, days: number): Date {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate() + days)
}

export function firstOfMonth(date: Date): Date {
  return new Date(date.getFullYear(), date.getMonth(), 1)
}

export function addMonths(month: Date, months: number): Date {
  return new Date(month.getFullYear(), month.getMonth() + months, 1)
}

export function isSameMonth(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth()
}

/** Monday of the week holding the date, 00:00. */
export function startOfWeek(date: Date): Date {
  return addDays(date, -((date.getDay() + 6) % 7))
}

function consecutiveDays(first: Date, count: number): Date[] {
  return Array.from({ length: count }, (_, i) => addDays(first, i))
}

/** Six rows of seven days from the Monday on or before the first of the month. */
export function monthGridDays(month: Date): Date[] {
  return consecutiveDays(startOfWeek(firstOfMonth(month)), MONTH_GRID_DAYS)
}

export function weekDays(selected: Date): Date[] {
  return consecutiveDays(startOfWeek(selected), WEEK_DAYS)
}

export function toCalendarCells(
  days: readonly Date[],
  month: Date,
  today: Date,
  taskMap: ReadonlyMap<string, Task[]>,
): CalendarCell[] {
  const todayKey = dateKey(today)
  return days.map((date) => {
    const key = dateKey(date)
    return {
      date,
      dateKey: key,
      inCurrentMonth: isSameMonth(date, month),
      isToday: key === todayKey,
      tasks: taskMap.get(key) ?? [],
    }
  })
}

// Navigation: each step returns the new position and leaves the old one alone.

/** Select the date's day; a day outside the shown month brings its month into view. */
export function selectDay(position: CalendarPosition, date: Date): CalendarPosition {
  const selected = startOfDay(date)
  return { selected, month: isSameMonth(selected, position.month) ? position.month : firstOfMonth(selected) }
}

export function todayPosition(now: Date = new Date()): CalendarPosition {
  const selected = startOfDay(now)
  return { selected, month: firstOfMonth(selected) }
}

/** Switching to the month view shows the month of the selected day. */
export function positionForViewMode(position: CalendarPosition, viewMode: CalendarViewMode): CalendarPosition {
  return viewMode === 'month' ? { ...position, month: firstOfMonth(position.selected) } : position
}

/** One step back (−1) or forward (+1): a week in the week view, a month in the month view. */
export function stepPosition(position: CalendarPosition, viewMode: CalendarViewMode, step: number): CalendarPosition {
  if (viewMode === 'week') return selectDay(position, addDays(position.selected, 7 * step))
  const month = addMonths(position.month, step)
  return { month, selected: isSameMonth(position.selected, month) ? position.selected : month }
}

// Texts.

/** Toolbar title: 2024年5月, or the selected week as 2024年5月6日 - 5月12日. */
export function calendarTitle(viewMode: CalendarViewMode, position: CalendarPosition): string {
  if (viewMode === 'month') return `${position.month.getFullYear()}年${position.month.getMonth() + 1}月`
  const monday = startOfWeek(position.selected)
  const sunday = addDays(monday, 6)
  const end = sunday.getFullYear() === monday.getFullYear() ? monthDayText(sunday) : longDateText(sunday)
  return `${longDateText(monday)} - ${end}`
}

/** Side panel title, e.g. 2024年5月6日星期一. */
export function selectedCalendarLabel(date: Date): string {
  return `${longDateText(date)}${WEEKDAY_NAMES[date.getDay()]}`
}

/** Two-digit hour and minute, e.g. 09:05. */
export function formatClock(date: Date): string {
  return `${twoDigits(date.getHours())}:${twoDigits(date.getMinutes())}`
}

/** Numeric month and day with the time, e.g. 5/10 14:20. */
export function formatMonthDayClock(date: Date): string {
  return `${date.getMonth() + 1}/${date.getDate()} ${formatClock(date)}`
}

import { afterAll, describe, expect, it } from 'vitest'
import {
  calendarTitle,
  dateKey,
  formatClock,
  formatMonthDayClock,
  monthGridDays,
  positionForViewMode,
  selectDay,
  selectedCalendarLabel,
  stepPosition,
  todayPosition,
  weekDays,
  type CalendarPosition,
  type CalendarViewMode,
} from './calendarGrid'

// Node re-reads TZ when it is assigned; the January offset proves each zone is in force.
const ZONES = [
  { zone: 'UTC', januaryOffset: 0 },
  { zone: 'Asia/Shanghai', januaryOffset: -480 },
  { zone: 'America/Los_Angeles', januaryOffset: 480 },
  { zone: 'Europe/Berlin', januaryOffset: -60 },
  { zone: 'Pacific/Kiritimati', januaryOffset: -840 },
  { zone: 'Pacific/Pago_Pago', januaryOffset: 660 },
]
const originalZone = process.env.TZ
afterAll(() => {
  if (originalZone === undefined) delete process.env.TZ
  else process.env.TZ = originalZone
})

function day(key: string): Date {
  const [year, month, date] = key.split('-').map(Number)
  return new Date(year, month - 1, date)
}

function position(month: string, selected: string): CalendarPosition {
  return { month: day(month), selected: day(selected) }
}

function keys(value: CalendarPosition): [string, string] {
  return [dateKey(value.month), dateKey(value.selected)]
}

describe.each(ZONES)('calendar grid in $zone', ({ zone, januaryOffset }) => {
  it.each([
    ['2024-04-15', '2024-04-01', '2024-05-12'], // begins on a Monday
    ['2024-09-30', '2024-08-26', '2024-10-06'], // begins on a Sunday
    ['2024-03-01', '2024-02-26', '2024-04-07'], // a spring daylight-saving change
    ['2024-10-01', '2024-09-30', '2024-11-10'], // an autumn one
    ['2025-01-01', '2024-12-30', '2025-02-09'], // across the year end
  ])('the month of %s shows 42 days from %s to %s', (month, first, last) => {
    process.env.TZ = zone
    expect(new Date(2024, 0, 1).getTimezoneOffset()).toBe(januaryOffset)
    const days = monthGridDays(day(month))
    expect(days).toHaveLength(42)
    expect([dateKey(days[0]), dateKey(days[41])]).toEqual([first, last])
    expect(new Set(days.map(dateKey)).size).toBe(42)
    expect(days.every((date) => date.getHours() === 0 && date.getMinutes() === 0)).toBe(true)
  })

  it.each([
    ['2024-05-08', '2024-05-06'],
    ['2024-05-06', '2024-05-06'],
    ['2024-05-12', '2024-05-06'],
    ['2024-03-31', '2024-03-25'],
    ['2025-01-01', '2024-12-30'],
  ])('the week of %s starts on Monday %s', (selected, monday) => {
    process.env.TZ = zone
    const days = weekDays(day(selected))
    expect(days.map(dateKey)[0]).toBe(monday)
    expect(days.map((date) => date.getDay())).toEqual([1, 2, 3, 4, 5, 6, 0])
  })

  it.each<[string, CalendarViewMode, [string, string], number, [string, string]]>([
    ['right arrow on 31 January, month view', 'month', ['2024-01-01', '2024-01-31'], 1, ['2024-02-01', '2024-02-01']],
    ['right arrow on 31 January, week view', 'week', ['2024-01-01', '2024-01-31'], 1, ['2024-02-01', '2024-02-07']],
    ['left arrow into the old year, month view', 'month', ['2025-01-01', '2025-01-15'], -1, ['2024-12-01', '2024-12-01']],
    ['right arrow into the new year, month view', 'month', ['2024-12-01', '2024-12-31'], 1, ['2025-01-01', '2025-01-01']],
    ['right arrow into the new year, week view', 'week', ['2024-12-01', '2024-12-28'], 1, ['2025-01-01', '2025-01-04']],
    ['left arrow into the old year, week view', 'week', ['2025-01-01', '2025-01-03'], -1, ['2024-12-01', '2024-12-27']],
    ['left arrow within the month, week view', 'week', ['2024-05-01', '2024-05-20'], -1, ['2024-05-01', '2024-05-13']],
    ['across the spring change, week view', 'week', ['2024-03-01', '2024-03-06'], 1, ['2024-03-01', '2024-03-13']],
  ])('%s', (_name, viewMode, [month, selected], step, expected) => {
    process.env.TZ = zone
    expect(keys(stepPosition(position(month, selected), viewMode, step))).toEqual(expected)
  })

  it('selects days, brings their month into view and returns to today', () => {
    process.env.TZ = zone
    const start = position('2024-05-01', '2024-05-03')
    expect(keys(selectDay(start, new Date(2024, 4, 12, 15, 30)))).toEqual(['2024-05-01', '2024-05-12'])
    expect(keys(selectDay(start, new Date(2024, 5, 2, 23, 59)))).toEqual(['2024-06-01', '2024-06-02'])
    expect(keys(todayPosition(new Date(2024, 11, 31, 23, 59)))).toEqual(['2024-12-01', '2024-12-31'])
    const weekAhead = position('2024-05-01', '2024-06-03')
    expect(keys(positionForViewMode(weekAhead, 'month'))).toEqual(['2024-06-01', '2024-06-03'])
    expect(positionForViewMode(weekAhead, 'week')).toBe(weekAhead)
  })

  it('writes the titles from local days', () => {
    process.env.TZ = zone
    expect(calendarTitle('month', position('2024-05-01', '2024-05-08'))).toBe('2024年5月')
    expect(calendarTitle('week', position('2024-05-01', '2024-05-08'))).toBe('2024年5月6日 - 5月12日')
    expect(calendarTitle('week', position('2025-01-01', '2025-01-01'))).toBe('2024年12月30日 - 2025年1月5日')
    expect(selectedCalendarLabel(day('2024-05-06'))).toBe('2024年5月6日星期一')
    expect(selectedCalendarLabel(day('2024-05-12'))).toBe('2024年5月12日星期日')
    expect(formatMonthDayClock(new Date(2024, 4, 10, 14, 20, 59))).toBe('5/10 14:20')
    expect(formatClock(new Date(2024, 4, 10, 9, 5))).toBe('09:05')
    expect(formatClock(new Date(2024, 4, 10, 0, 0))).toBe('00:00')
  })
})

import { describe, expect, it } from 'vitest'
import {
  currentMinute,
  formatChineseDate,
  formatDate,
  formatDateTime,
  formatMinute,
  formatMonthDay,
  formatShortDateTime,
  formatWeekdayShort,
} from '@/core/format'

describe('date formats', () => {
  const monday = new Date(2024, 4, 6, 9, 5, 7)

  it('writes dates in the Chinese locale on a 24-hour clock', () => {
    expect(formatDateTime(monday)).toBe('2024/5/6 09:05:07')
    expect(formatDateTime(new Date(2024, 4, 6, 0, 5, 7))).toBe('2024/5/6 00:05:07')
    expect(formatShortDateTime(monday)).toBe('5/6周一 09:05')
    expect(formatMonthDay(monday)).toBe('5/6')
    expect(formatWeekdayShort(monday)).toBe('周一')
    expect(formatDate(monday)).toBe('2024/5/6')
  })

  it.each([[null], [undefined], ['']])('shows "未设置时间" for %j', (value) => {
    expect(formatShortDateTime(value)).toBe('未设置时间')
  })

  it('drops seconds and milliseconds without touching the original', () => {
    const base = new Date(2024, 4, 6, 9, 5, 7, 123)
    const minute = currentMinute(base)
    expect(minute).toEqual(new Date(2024, 4, 6, 9, 5, 0, 0))
    expect(base.getMilliseconds()).toBe(123)
  })
})

describe('minute and Chinese date formats', () => {
  it('writes local minutes and "--" for values that are not times', () => {
    const local = new Date(2024, 4, 1, 9, 5, 59)
    expect(formatMinute(local.toISOString())).toBe('2024-05-01 09:05')
    expect(formatMinute('not a time')).toBe('--')
    expect(formatMinute('')).toBe('--')
    expect(formatMinute(null)).toBe('--')
  })

  it('writes today with two-digit month and day', () => {
    expect(formatChineseDate(new Date(2024, 0, 7))).toBe('2024年01月07日')
  })
})

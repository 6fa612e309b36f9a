import { describe, expect, it } from 'vitest'
import { currentMinute, formatDate, formatDateTime, formatMonthDay, formatShortDateTime, formatWeekdayShort } from '@/core/format'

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

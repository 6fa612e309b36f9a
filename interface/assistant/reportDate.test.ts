import { describe, expect, it } from 'vitest'
import { parseReportDateText, reportDateValue } from '@/assistant/reportDate'

const now = new Date(2026, 11, 14, 10, 30)
const day = (d: number, m = 11, y = 2026) => new Date(y, m, d).getTime()

describe('report date rule', () => {
  it.each([
    [{ date_text: '明天下午' }, day(15)],
    [{ date_text: '后天' }, day(16)],
    [{ date_text: '昨日' }, day(13)],
    [{ date_text: '今天' }, day(14)],
    [{ date: '2026-12-20' }, day(20)],
    [{ date: '2026-12-20', date_text: '明天' }, day(20)],
    [{ date: '2026-12-20T08:00:00' }, new Date(2026, 11, 20, 8).getTime()],
    [{ date: '下个月' }, null],
    [{ date: '2026-02-30' }, null],
    [{ date: '', date_text: '明天' }, day(15)],
    [{}, now.getTime()],
    [{ date_text: '某天' }, now.getTime()],
  ])('%j gives %s', (request, expected) => {
    const value = reportDateValue(request, now)
    expect(value ? value.getTime() : null).toBe(expected)
  })

  it('checks the word days in order and ignores blanks', () => {
    expect(parseReportDateText('  ', now)).toBeNull()
    expect(parseReportDateText('明天或后天', now)?.getTime()).toBe(day(15))
    expect(parseReportDateText('12', now)).toBeNull()
  })
})

import { afterAll, describe, expect, it } from 'vitest'
import { axisDayFinder, sevenDayAxis } from './sevenDays'

const originalZone = process.env.TZ
afterAll(() => {
  if (originalZone === undefined) delete process.env.TZ
  else process.env.TZ = originalZone
})

// Weeks that hold a month end (2024 is a leap year) and the daylight-saving changes of the
// zones that have them; in every zone each label names one local day, oldest first.
const WEEKS = [
  { now: [2024, 2, 3, 8], labels: ['2/26', '2/27', '2/28', '2/29', '3/1', '3/2', '3/3'] },
  { now: [2024, 2, 12, 0, 30], labels: ['3/6', '3/7', '3/8', '3/9', '3/10', '3/11', '3/12'] },
  { now: [2024, 9, 29, 23, 59], labels: ['10/23', '10/24', '10/25', '10/26', '10/27', '10/28', '10/29'] },
  { now: [2025, 0, 2, 12], labels: ['12/27', '12/28', '12/29', '12/30', '12/31', '1/1', '1/2'] },
] as const

describe.each(['UTC', 'America/Los_Angeles', 'Europe/Berlin', 'Australia/Sydney', 'Pacific/Kiritimati'])(
  'seven-day axis in %s',
  (zone) => {
    it.each(WEEKS)('ending $labels.6', ({ now, labels }) => {
      process.env.TZ = zone
      const [year, month, day, hour, minute = 0] = now
      const axis = sevenDayAxis(new Date(year, month, day, hour, minute))
      expect(axis.labels).toEqual(labels)
      for (const date of axis.days) expect([date.getHours(), date.getMinutes()]).toEqual([0, 0])
    })

    it('places a stamp on the local day it falls on, from 00:00 to 23:59:59.999', () => {
      process.env.TZ = zone
      const axis = sevenDayAxis(new Date(2024, 2, 12, 9))
      const stamps = [
        new Date(2024, 2, 5, 23, 59, 59, 999), // the day before the week
        new Date(2024, 2, 6, 0, 0), // first day, first instant
        new Date(2024, 2, 10, 12, 0), // Sunday of the US change
        new Date(2024, 2, 10, 23, 59),
        new Date(2024, 2, 12, 23, 59, 59, 999), // today, last instant
        new Date(2024, 2, 13, 0, 0), // tomorrow
        new Date(2023, 2, 12, 9), // same day a year ago
      ].map((date) => date.toISOString())
      const dayOf = axisDayFinder(axis)
      expect([...stamps, '', 'not a date'].map((stamp) => dayOf(Date.parse(stamp)))).toEqual([-1, 0, 4, 4, 6, -1, -1, -1, -1])
    })
  },
)

import { afterAll, describe, expect, it } from 'vitest'
import { formatDateOnly, parseDateOnly, startOfToday, todayShortcut } from './dateOnly'

// Node re-reads TZ when it is assigned, so each zone below is really in force while its
// cases run; the offset check proves it rather than trusting the assignment.
const ZONES = [
  { zone: 'UTC', januaryOffset: 0 },
  { zone: 'Asia/Shanghai', januaryOffset: -480 },
  { zone: 'Pacific/Kiritimati', januaryOffset: -840 },
  { zone: 'America/Los_Angeles', januaryOffset: 480 },
  { zone: 'Pacific/Pago_Pago', januaryOffset: 660 },
]
const originalZone = process.env.TZ

afterAll(() => {
  if (originalZone === undefined) delete process.env.TZ
  else process.env.TZ = originalZone
})

describe.each(ZONES)('calendar dates in $zone', ({ zone, januaryOffset }) => {
  it('reads and writes calendar days without shifting them', () => {
    process.env.TZ = zone
    expect(new Date(2024, 0, 1).getTimezoneOffset()).toBe(januaryOffset)

    for (const text of ['2024-05-01T23:30:00Z', '2024-05-01T00:30:00+14:00', '2024-05-01']) {
      const date = parseDateOnly(text)
      expect(date).not.toBeNull()
      expect([date!.getFullYear(), date!.getMonth(), date!.getDate(), date!.getHours(), date!.getMinutes()]).toEqual([
        2024, 4, 1, 0, 0,
      ])
      expect(formatDateOnly(date)).toBe('2024-05-01')
    }
    expect(formatDateOnly(new Date(2024, 2, 5))).toBe('2024-03-05')
    expect(formatDateOnly(new Date(2024, 11, 31, 23, 59))).toBe('2024-12-31')
  })
})

describe('parseDateOnly', () => {
  it.each([[''], [null], [undefined], ['2024-00-10'], ['2024-05-00'], ['0000-05-10'], ['2024-5'], ['abcd-ef-gh']])(
    '%j gives null',
    (text) => {
      expect(parseDateOnly(text)).toBeNull()
    },
  )
})

describe('startOfToday and the shortcut', () => {
  it('zeroes the time of day locally and leaves the input alone', () => {
    const base = new Date(2024, 4, 6, 15, 42, 7, 9)
    expect(startOfToday(base)).toEqual(new Date(2024, 4, 6))
    expect(base.getHours()).toBe(15)
    expect(formatDateOnly(null)).toBeNull()
  })

  it('offers "今天" taken at the moment it is picked', () => {
    expect(todayShortcut).toHaveLength(1)
    expect(todayShortcut[0].text).toBe('今天')
    expect(todayShortcut[0].value()).toEqual(startOfToday())
  })
})

// The report's seven-day axis (local calendar days ending today) and per-day counts over it.

export interface SevenDayAxis {
  /** Local midnight of each day, oldest first. */
  days: Date[]
  /** Month and day without leading zeros, e.g. 5/6. */
  labels: string[]
}

const DAY_COUNT = 7

// Year, month and day packed into one number, so a day lookup needs no string building.
function localDayNumber(date: Date): number {
  return (date.getFullYear() * 16 + date.getMonth()) * 32 + date.getDate()
}

export function sevenDayAxis(now: Date = new Date()): SevenDayAxis {
  // Built from calendar parts rather than by subtracting 24 h, so a daylight-saving change
  // or a month end in the week moves no day.
  const days = Array.from(
    { length: DAY_COUNT },
    (_, i) => new Date(now.getFullYear(), now.getMonth(), now.getDate() - (DAY_COUNT - 1 - i)),
  )
  return { days, labels: days.map((day) => `${day.getMonth() + 1}/${day.getDate()}`) }
}

/** How many items fall on each day of the axis by one time stamp; other days and unreadable stamps count nowhere. */
export function countByDay<T>(
  axis: SevenDayAxis,
  items: readonly T[],
  stamp: (item: T) => string | null | undefined,
): number[] {
  const slots = new Map(axis.days.map((day, index) => [localDayNumber(day), index]))
  const counts = axis.days.map(() => 0)
  for (const item of items) {
    const text = stamp(item)
    if (!text) continue
    const time = new Date(text)
    if (Number.isNaN(time.getTime())) continue
    const slot = slots.get(localDayNumber(time))
    if (slot !== undefined) counts[slot] += 1
  }
  return counts
}

// The report's seven-day axis (local calendar days ending today) and placing instants on it.

export interface SevenDayAxis {
  /** Local midnight of each day, oldest first. */
  days: Date[]
  /** Month and day without leading zeros, e.g. 5/6. */
  labels: string[]
}

const DAY_COUNT = 7

export function sevenDayAxis(now: Date = new Date()): SevenDayAxis {
  // Built from calendar parts rather than by subtracting 24 h, so a daylight-saving change
  // or a month end in the week moves no day.
  const days = Array.from(
    { length: DAY_COUNT },
    (_, i) => new Date(now.getFullYear(), now.getMonth(), now.getDate() - (DAY_COUNT - 1 - i)),
  )
  return { days, labels: days.map((day) => `${day.getMonth() + 1}/${day.getDate()}`) }
}

/**
 * The axis day an instant falls on (0 for the oldest), or -1 for other days and NaN. Each day
 * is [its midnight, the next midnight): comparing instants avoids a local-time conversion per
 * stamp, which costs several times more than reading it.
 */
export function axisDayFinder(axis: SevenDayAxis): (time: number) => number {
  const last = axis.days[axis.days.length - 1]
  const bounds = [...axis.days, new Date(last.getFullYear(), last.getMonth(), last.getDate() + 1)].map((day) =>
    day.getTime(),
  )
  return (time) => {
    if (!(time >= bounds[0] && time < bounds[bounds.length - 1])) return -1
    let day = 0
    while (time >= bounds[day + 1]) day += 1
    return day
  }
}

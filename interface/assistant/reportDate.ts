// The day a report request is about: its `date`, else the day the user named ("明天的日报"), else now.

const ISO_DAY = /^(\d{4})-(\d{2})-(\d{2})$/
const DATE_FORMS = [/^\d{4}-\d{2}-\d{2}[T ]\d{2}:\d{2}/, /^\d{4}\/\d{1,2}\/\d{1,2}/]

const DAY_WORDS: Array<[string[], number]> = [
  [['明天', '明日'], 1],
  [['后天'], 2],
  [['昨天', '昨日'], -1],
  [['今天', '今日'], 0],
]

function localMidnight(now: Date, offsetDays: number): Date {
  return new Date(now.getFullYear(), now.getMonth(), now.getDate() + offsetDays)
}

/** A day "YYYY-MM-DD" is local midnight (no zone shift); ISO date-times and "YYYY/M/D" as they parse. */
function parseDateForm(text: string): Date | null {
  const day = ISO_DAY.exec(text)
  if (day) {
    const date = new Date(Number(day[1]), Number(day[2]) - 1, Number(day[3]))
    return date.getMonth() === Number(day[2]) - 1 ? date : null
  }
  if (!DATE_FORMS.some((form) => form.test(text))) return null
  const date = new Date(text)
  return Number.isNaN(date.getTime()) ? null : date
}

export function parseReportDateText(value: unknown, now: Date = new Date()): Date | null {
  if (typeof value !== 'string') return null
  const text = value.trim()
  if (text === '') return null
  const parsed = parseDateForm(text)
  if (parsed) return parsed
  for (const [words, offset] of DAY_WORDS) {
    if (words.some((word) => text.includes(word))) return localMidnight(now, offset)
  }
  return null
}

export function reportDateValue(request: { date?: unknown; date_text?: unknown }, now: Date = new Date()): Date | null {
  const hasDate = typeof request.date === 'string' ? request.date !== '' : request.date != null
  if (hasDate) return parseReportDateText(request.date, now)
  return parseReportDateText(request.date_text, now) ?? new Date(now.getTime())
}

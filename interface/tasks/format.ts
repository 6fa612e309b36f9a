// Date and text formats that every task view uses (Chinese locale, 24-hour clock).

type DateInput = string | number | Date

const DAY_MS = 86_400_000
const DESCRIPTION_LIMIT = 72

// Formatters are built once: building one per call is what makes locale formatting slow.
const DATE_TIME = new Intl.DateTimeFormat('zh-CN', {
  year: 'numeric',
  month: 'numeric',
  day: 'numeric',
  hour: 'numeric',
  minute: 'numeric',
  second: 'numeric',
  hourCycle: 'h23',
})
const SHORT_DATE_TIME = new Intl.DateTimeFormat('zh-CN', {
  month: 'numeric',
  day: 'numeric',
  weekday: 'short',
  hour: '2-digit',
  minute: '2-digit',
  hourCycle: 'h23',
})
const MONTH_DAY = new Intl.DateTimeFormat('zh-CN', { month: 'numeric', day: 'numeric' })
const WEEKDAY_SHORT = new Intl.DateTimeFormat('zh-CN', { weekday: 'short' })
const SHORT_DATE = new Intl.DateTimeFormat('zh-CN', { year: 'numeric', month: 'numeric', day: 'numeric' })

function toDate(value: DateInput): Date {
  return value instanceof Date ? value : new Date(value)
}

/** e.g. 2024/5/6 09:05:07 */
export function formatDateTime(value: DateInput): string {
  return DATE_TIME.format(toDate(value))
}

/** e.g. 5/6周一 09:05, or "未设置时间" for an empty value. */
export function formatShortDateTime(value: DateInput | null | undefined): string {
  if (value === null || value === undefined || value === '') return '未设置时间'
  return SHORT_DATE_TIME.format(toDate(value))
}

/** e.g. 5/6 */
export function formatMonthDay(date: DateInput): string {
  return MONTH_DAY.format(toDate(date))
}

/** e.g. 周一 */
export function formatWeekdayShort(date: DateInput): string {
  return WEEKDAY_SHORT.format(toDate(date))
}

/** The time with seconds and milliseconds dropped; every date picker is seeded through it. */
export function currentMinute(base: Date = new Date()): Date {
  const copy = new Date(base.getTime())
  copy.setSeconds(0, 0)
  return copy
}

/** The card's due text, counted in started 24-hour periods from now. */
export function relativeDueText(dueDate: DateInput, now: number = Date.now()): string {
  const due = toDate(dueDate)
  const days = Math.ceil((due.getTime() - now) / DAY_MS)
  if (days < 0) return `逾期 ${Math.abs(days)} 天`
  if (days === 0) return '今天到期'
  if (days === 1) return '明天到期'
  if (days <= 7) return `${days} 天后到期`
  return SHORT_DATE.format(due)
}

/** Card excerpt: longer texts are cut to their first 72 characters and "...". */
export function shortenDescription(text: string): string {
  const characters = Array.from(text)
  if (characters.length <= DESCRIPTION_LIMIT) return text
  return `${characters.slice(0, DESCRIPTION_LIMIT).join('')}...`
}

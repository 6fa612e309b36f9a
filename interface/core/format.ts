// Date formats of every view: Chinese locale, 24-hour clock.

export type DateInput = string | number | Date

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

export function toDate(value: DateInput): Date {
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

/** e.g. 2024/5/14 */
export function formatDate(value: DateInput): string {
  return SHORT_DATE.format(toDate(value))
}

const pad = (value: number): string => String(value).padStart(2, '0')

/** "YYYY-MM-DD HH:mm" in local time, "--" for a value that is not a time. */
export function formatMinute(value: string | null | undefined): string {
  const date = new Date(value ?? '')
  if (!value || Number.isNaN(date.getTime())) return '--'
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())} ${pad(date.getHours())}:${pad(date.getMinutes())}`
}

/** e.g. 2024年05月01日 */
export function formatChineseDate(value: DateInput): string {
  const date = toDate(value)
  return `${date.getFullYear()}年${pad(date.getMonth() + 1)}月${pad(date.getDate())}日`
}

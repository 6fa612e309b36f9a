import { formatDate } from '@/core/format'

// Planned dates are calendar days ("YYYY-MM-DD"). They are read and written from local
// date parts only, so a day never shifts when it passes through a time-zone conversion.

export function startOfToday(date: Date = new Date()): Date {
  const copy = new Date(date.getTime())
  copy.setHours(0, 0, 0, 0)
  return copy
}

/** Local midnight of the day named by the first ten characters; null when unreadable. */
export function parseDateOnly(text: string | null | undefined): Date | null {
  if (!text) return null
  const [year, month, day] = text.slice(0, 10).split('-').map(Number)
  if (!year || !month || !day) return null
  return new Date(year, month - 1, day)
}

export function formatDateOnly(date: Date | null | undefined): string | null {
  if (!date) return null
  const month = String(date.getMonth() + 1).padStart(2, '0')
  const day = String(date.getDate()).padStart(2, '0')
  return `${date.getFullYear()}-${month}-${day}`
}

/** Shortcut list of the project date pickers; the day is taken when the user picks it. */
export const todayShortcut = [{ text: '今天', value: () => startOfToday() }]

/** A calendar day in the locale date form (2024/5/1), or `fallback` when absent or unreadable. */
export function formatCalendarDay(text: string | null | undefined, fallback: string): string {
  const date = parseDateOnly(text)
  return date ? formatDate(date) : fallback
}

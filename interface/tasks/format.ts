// Texts of a task card: the due text and the description excerpt.
import { formatDate, toDate, type DateInput } from '@/core/format'

const DAY_MS = 86_400_000
const DESCRIPTION_LIMIT = 72

/** The card's due text, counted in started 24-hour periods from now. */
export function relativeDueText(dueDate: DateInput, now: number = Date.now()): string {
  const due = toDate(dueDate)
  const days = Math.ceil((due.getTime() - now) / DAY_MS)
  if (days < 0) return `逾期 ${Math.abs(days)} 天`
  if (days === 0) return '今天到期'
  if (days === 1) return '明天到期'
  if (days <= 7) return `${days} 天后到期`
  return formatDate(due)
}

/** Card excerpt: longer texts are cut to their first 72 characters and "...". */
export function shortenDescription(text: string): string {
  const characters = Array.from(text)
  if (characters.length <= DESCRIPTION_LIMIT) return text
  return `${characters.slice(0, DESCRIPTION_LIMIT).join('')}...`
}

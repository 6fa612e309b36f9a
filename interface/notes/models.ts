// The note record and its text rules.

export interface Note {
  id: string
  content: string
  pinned: boolean
  order_index: number
  updated_at: string
}

export const NOTE_MAX_LENGTH = 12000
export const NOTE_TITLE_LENGTH = 22

/** A record as the service sends it: ids may be numbers, members may be missing. */
export type RawNote = Partial<Omit<Note, 'id'>> & { id: string | number; [extra: string]: unknown }

export function normalizeNote(raw: RawNote): Note {
  return {
    id: String(raw.id),
    content: typeof raw.content === 'string' ? raw.content : '',
    pinned: raw.pinned === true,
    order_index: Number.isFinite(Number(raw.order_index)) ? Number(raw.order_index) : 0,
    updated_at: typeof raw.updated_at === 'string' ? raw.updated_at : '',
  }
}

/** CR LF and lone CR become LF, then surrounding blanks go: the text the length rule counts. */
export function normalizeNoteText(text: string): string {
  return text.replace(/\r\n?/g, '\n').trim()
}

export type NoteTextProblem = 'empty' | 'too_long'

export function noteTextProblem(text: string): NoteTextProblem | null {
  const normalized = normalizeNoteText(text)
  if (normalized === '') return 'empty'
  // Counted in characters, not UTF-16 units, so an emoji counts once.
  if ([...normalized].length > NOTE_MAX_LENGTH) return 'too_long'
  return null
}

/** First non-blank line, shortened to 22 characters. */
export function noteTitle(text: string): string {
  const line = text
    .split('\n')
    .map((part) => part.trim())
    .find((part) => part !== '')
  if (line === undefined) return '未命名便签'
  const characters = [...line]
  return characters.length > NOTE_TITLE_LENGTH ? `${characters.slice(0, NOTE_TITLE_LENGTH).join('')}...` : line
}

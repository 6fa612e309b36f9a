// The wall's order, search, figures and reordering within a group; pure functions over notes.
import { formatMinute } from '@/core/format'
import type { Note } from './models'

export type DropPosition = 'before' | 'after'

export interface NoteOrder {
  id: string
  order: number
}

function updatedTime(note: Note): number {
  const time = Date.parse(note.updated_at)
  return Number.isNaN(time) ? -Infinity : time
}

/** Pinned first; within a group by order_index; on a tie the more recently updated first. */
export function compareNotes(a: Note, b: Note): number {
  if (a.pinned !== b.pinned) return a.pinned ? -1 : 1
  if (a.order_index !== b.order_index) return a.order_index - b.order_index
  return updatedTime(b) - updatedTime(a)
}

export function sortNotes(notes: readonly Note[]): Note[] {
  return [...notes].sort(compareNotes)
}

/** Replaces the note with the same id, or adds it in front, then restores wall order. */
export function putNote(notes: readonly Note[], note: Note): Note[] {
  const index = notes.findIndex((item) => item.id === note.id)
  const next = index < 0 ? [note, ...notes] : notes.map((item, at) => (at === index ? note : item))
  return sortNotes(next)
}

export function removeNote(notes: readonly Note[], id: string): Note[] {
  return notes.filter((note) => note.id !== id)
}

export function searchNotes(notes: readonly Note[], keyword: string): Note[] {
  const needle = keyword.trim().toLowerCase()
  if (needle === '') return [...notes]
  return notes.filter((note) => note.content.toLowerCase().includes(needle))
}

export interface WallFigures {
  saved: number
  pinned: number
  latestUpdate: string
}

export function wallFigures(notes: readonly Note[]): WallFigures {
  let latest: Note | null = null
  for (const note of notes) {
    if (latest === null || updatedTime(note) > updatedTime(latest)) latest = note
  }
  return {
    saved: notes.length,
    pinned: notes.filter((note) => note.pinned).length,
    latestUpdate: latest === null ? '暂无更新' : formatMinute(latest.updated_at),
  }
}

export interface Reordered {
  /** The whole wall in its new order, the moved group numbered 1, 2, 3, … */
  notes: Note[]
  /** Every note of the moved group with its new position, as the service takes it. */
  orders: NoteOrder[]
}

/**
 * Moves a note before or after another of its own group. Nothing when either note is
 * missing, they are the same, they sit in different groups, or the order would not change.
 */
export function reorderNotes(
  notes: readonly Note[],
  draggedId: string,
  targetId: string,
  position: DropPosition,
): Reordered | null {
  const dragged = notes.find((note) => note.id === draggedId)
  const target = notes.find((note) => note.id === targetId)
  if (!dragged || !target || dragged === target || dragged.pinned !== target.pinned) return null

  const group = sortNotes(notes).filter((note) => note.pinned === dragged.pinned)
  const moved = group.filter((note) => note !== dragged)
  const targetAt = moved.indexOf(target)
  moved.splice(position === 'after' ? targetAt + 1 : targetAt, 0, dragged)
  if (moved.every((note, at) => note === group[at])) return null

  const renumbered = moved.map((note, at) => ({ ...note, order_index: at + 1 }))
  const others = notes.filter((note) => note.pinned !== dragged.pinned)
  const wall = dragged.pinned ? [...renumbered, ...sortNotes(others)] : [...sortNotes(others), ...renumbered]
  return { notes: wall, orders: renumbered.map((note) => ({ id: note.id, order: note.order_index })) }
}

const TILTS = ['-1.4deg', '1.1deg', '-0.9deg', '1.7deg', '-0.5deg', '0.9deg'] as const
const STACK_COLOURS = [
  'rgba(241, 226, 182, 0.82)',
  'rgba(246, 234, 196, 0.78)',
  'rgba(241, 228, 176, 0.72)',
  'rgba(250, 240, 212, 0.74)',
] as const

/** Tilt and paper-stack colour of the sheet shown at position i. */
export function sheetLook(index: number): { tilt: string; stackColour: string } {
  return { tilt: TILTS[index % TILTS.length]!, stackColour: STACK_COLOURS[index % STACK_COLOURS.length]! }
}

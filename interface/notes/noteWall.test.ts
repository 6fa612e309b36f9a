import { describe, expect, it } from 'vitest'
import type { Note } from './models'
import { putNote, reorderNotes, searchNotes, sortNotes, wallFigures } from './noteWall'

function note(id: string, pinned: boolean, order: number, updated = '2024-05-01T00:00:00Z', content = id): Note {
  return { id, content, pinned, order_index: order, updated_at: updated }
}

const ids = (notes: readonly Note[]): string[] => notes.map((item) => item.id)

describe('wall order', () => {
  it('puts pinned notes first, then by order, newer first on a tie', () => {
    const notes = [
      note('a', false, 2),
      note('b', true, 2),
      note('c', false, 1, '2024-05-01T00:00:00Z'),
      note('d', false, 1, '2024-05-02T00:00:00Z'),
      note('e', true, 1),
    ]
    expect(ids(sortNotes(notes))).toEqual(['e', 'b', 'd', 'c', 'a'])
  })

  it('replaces a returned note or adds a new one, then re-sorts', () => {
    const wall = sortNotes([note('a', true, 1), note('b', false, 1), note('c', false, 2)])
    expect(ids(putNote(wall, note('c', true, 2)))).toEqual(['a', 'c', 'b'])
    expect(ids(putNote(wall, note('n', false, 0)))).toEqual(['a', 'n', 'b', 'c'])
    expect(putNote(wall, note('b', false, 1, undefined, 'changed'))[1]!.content).toBe('changed')
  })
})

describe('searchNotes', () => {
  const notes = [note('a', false, 1, undefined, 'Meeting 纪要\nRoom 3'), note('b', false, 2, undefined, 'groceries')]

  it.each([
    ['room', ['a']],
    ['  纪要 ', ['a']],
    ['MEETING', ['a']],
    ['zzz', []],
    ['', ['a', 'b']],
  ])('%j finds %j', (keyword, expected) => {
    expect(ids(searchNotes(notes, keyword))).toEqual(expected)
  })
})

describe('wallFigures', () => {
  it('counts notes and pinned ones and finds the latest update', () => {
    const notes = [note('a', true, 1, '2024-05-01T08:00:00Z'), note('b', false, 1, '2024-06-01T08:00:00Z')]
    const figures = wallFigures(notes)
    expect(figures.saved).toBe(2)
    expect(figures.pinned).toBe(1)
    expect(figures.latestUpdate).toMatch(/^2024-06-01 \d\d:00$/)
    expect(wallFigures([]).latestUpdate).toBe('暂无更新')
  })
})

describe('reorderNotes', () => {
  const wall = sortNotes([note('p1', true, 1), note('p2', true, 2), note('u1', false, 1), note('u2', false, 2), note('u3', false, 3)])

  it.each([
    ['last to the front', 'u3', 'u1', 'before', ['p1', 'p2', 'u3', 'u1', 'u2']],
    ['first to the end', 'u1', 'u3', 'after', ['p1', 'p2', 'u2', 'u3', 'u1']],
    ['middle after the last', 'u2', 'u3', 'after', ['p1', 'p2', 'u1', 'u3', 'u2']],
    ['within the pinned group', 'p2', 'p1', 'before', ['p2', 'p1', 'u1', 'u2', 'u3']],
  ] as const)('moves %s and numbers the whole group', (_name, dragged, target, position, expected) => {
    const result = reorderNotes(wall, dragged, target, position)
    expect(result).not.toBeNull()
    expect(ids(result!.notes)).toEqual(expected)
    const group = result!.notes.filter((item) => item.pinned === dragged.startsWith('p'))
    expect(result!.orders).toEqual(group.map((item, at) => ({ id: item.id, order: at + 1 })))
    expect(group.map((item) => item.order_index)).toEqual(group.map((_item, at) => at + 1))
  })

  it.each([
    ['into the other group', 'u1', 'p1', 'before'],
    ['onto itself', 'u1', 'u1', 'after'],
    ['a missing note', 'gone', 'u1', 'before'],
    ['to where it already is', 'u1', 'u2', 'before'],
    ['after its predecessor', 'u2', 'u1', 'after'],
  ] as const)('refuses a move %s', (_name, dragged, target, position) => {
    expect(reorderNotes(wall, dragged, target, position)).toBeNull()
  })

  it('leaves the wall it was given unchanged, so a refusal can put it back', () => {
    const before = JSON.stringify(wall)
    reorderNotes(wall, 'u3', 'u1', 'before')
    expect(JSON.stringify(wall)).toBe(before)
  })
})

import { describe, expect, it } from 'vitest'
import { findDropTarget, type Box, type SheetBox } from './noteDropTarget'

// Two columns of 100×100 sheets, 20 px apart: p1 p2 / u1 u2 / u3
function box(column: number, row: number): Box {
  const left = column * 120
  const top = row * 120
  return { left, top, right: left + 100, bottom: top + 100 }
}

const sheets: SheetBox[] = [
  { id: 'p1', pinned: true, box: box(0, 0) },
  { id: 'p2', pinned: true, box: box(1, 0) },
  { id: 'u1', pinned: false, box: box(0, 1) },
  { id: 'u2', pinned: false, box: box(1, 1) },
  { id: 'u3', pinned: false, box: box(0, 2) },
]
const grid: Box = { left: 0, top: 0, right: 220, bottom: 340 }
const unpinned = (id: string) => ({ id, pinned: false })

describe('findDropTarget', () => {
  it.each([
    ['above the group (over a pinned sheet)', 'u3', { x: 50, y: 50 }, 'p1', { id: 'u1', axis: 'y', position: 'before' }],
    ['above the group, in the left margin', 'u3', { x: -30, y: 100 }, null, { id: 'u1', axis: 'y', position: 'before' }],
    ['below the last sheet', 'u1', { x: 200, y: 400 }, null, { id: 'u3', axis: 'y', position: 'after' }],
    ['right half of a sheet', 'u3', { x: 190, y: 175 }, 'u2', { id: 'u2', axis: 'x', position: 'after' }],
    ['left half of a sheet', 'u3', { x: 125, y: 165 }, 'u2', { id: 'u2', axis: 'x', position: 'before' }],
    ['lower half of a sheet', 'u3', { x: 55, y: 215 }, 'u1', { id: 'u1', axis: 'y', position: 'after' }],
    ['gap nearest a sheet', 'u1', { x: 110, y: 290 }, null, { id: 'u3', axis: 'x', position: 'after' }],
  ] as const)('%s', (_name, dragged, point, under, expected) => {
    expect(findDropTarget(sheets, grid, unpinned(dragged), point, under)).toEqual(expected)
  })

  it('never targets the dragged sheet or another group', () => {
    expect(findDropTarget(sheets, grid, unpinned('u2'), { x: 175, y: 175 }, 'u2')?.id).not.toBe('u2')
    const target = findDropTarget(sheets, grid, { id: 'p1', pinned: true }, { x: 60, y: 300 }, 'u3')
    expect(target).toEqual({ id: 'p2', axis: 'y', position: 'after' })
  })

  it('has no target far from the wall or without other sheets in the group', () => {
    expect(findDropTarget(sheets, grid, unpinned('u1'), { x: 400, y: 200 }, null)).toBeNull()
    const alone = sheets.filter((sheet) => sheet.id !== 'p2')
    expect(findDropTarget(alone, grid, { id: 'p1', pinned: true }, { x: 50, y: 50 }, 'p1')).toBeNull()
  })
})

// Where a dragged note would land: the sheet of its own group nearest the pointer and the side.
import type { DropPosition } from './noteWall'

export const WALL_MARGIN = 40

export interface Box {
  left: number
  top: number
  right: number
  bottom: number
}

export interface SheetBox {
  id: string
  pinned: boolean
  box: Box
}

export interface DropTarget {
  id: string
  axis: 'x' | 'y'
  position: DropPosition
}

function inside(box: Box, x: number, y: number, margin = 0): boolean {
  return x >= box.left - margin && x <= box.right + margin && y >= box.top - margin && y <= box.bottom + margin
}

function centre(box: Box): { x: number; y: number } {
  return { x: (box.left + box.right) / 2, y: (box.top + box.bottom) / 2 }
}

/** The side of the sheet's centre the point lies on, along the axis it is further out on. */
function judge(sheet: SheetBox, x: number, y: number): DropTarget {
  const middle = centre(sheet.box)
  const dx = x - middle.x
  const dy = y - middle.y
  const axis = Math.abs(dx) >= Math.abs(dy) ? 'x' : 'y'
  const offset = axis === 'x' ? dx : dy
  return { id: sheet.id, axis, position: offset > 0 ? 'after' : 'before' }
}

function distanceToBox(box: Box, x: number, y: number): number {
  const dx = Math.max(box.left - x, 0, x - box.right)
  const dy = Math.max(box.top - y, 0, y - box.bottom)
  return Math.hypot(dx, dy)
}

function distanceToCentre(box: Box, x: number, y: number): number {
  const middle = centre(box)
  return Math.hypot(x - middle.x, y - middle.y)
}

/**
 * sheets: every shown sheet in wall order; under: the id of the sheet beneath the pointer, if any.
 * Only sheets of the dragged note's group (the dragged one left out) can be targets.
 */
export function findDropTarget(
  sheets: readonly SheetBox[],
  grid: Box,
  dragged: { id: string; pinned: boolean },
  point: { x: number; y: number },
  under: string | null,
): DropTarget | null {
  const { x, y } = point
  const group = sheets.filter((sheet) => sheet.pinned === dragged.pinned && sheet.id !== dragged.id)
  if (group.length === 0) return null

  const first = group[0]!
  const last = group[group.length - 1]!
  if (x >= grid.left - WALL_MARGIN && x <= grid.right + WALL_MARGIN) {
    if (y <= first.box.top) return { id: first.id, axis: 'y', position: 'before' }
    if (y >= last.box.bottom) return { id: last.id, axis: 'y', position: 'after' }
  }

  const below = group.find((sheet) => sheet.id === under)
  if (below) return judge(below, x, y)

  if (!inside(grid, x, y, WALL_MARGIN)) return null
  let nearest = first
  for (const sheet of group) {
    const difference = distanceToBox(sheet.box, x, y) - distanceToBox(nearest.box, x, y)
    if (difference < 0 || (difference === 0 && distanceToCentre(sheet.box, x, y) < distanceToCentre(nearest.box, x, y))) {
      nearest = sheet
    }
  }
  return judge(nearest, x, y)
}

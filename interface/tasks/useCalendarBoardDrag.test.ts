import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { getDueDateForCalendarDrop } from './calendarPlacement'
import { makeTask } from './testTasks'
import { dragOriginKey, useCalendarBoardDrag } from './useCalendarBoardDrag'

// Two days side by side: x < 100 is 3 May, 100 ≤ x < 200 is 10 May.
function buildDays() {
  document.body.innerHTML = `
    <div data-drop-status="2024-05-03"><div id="chip">chip</div></div>
    <div data-drop-status="2024-05-10" id="tenth"></div>`
  const chip = document.getElementById('chip')!
  chip.getBoundingClientRect = () => ({ left: 0, top: 0, width: 80, height: 20, right: 80, bottom: 20, x: 0, y: 0 }) as DOMRect
  document.elementFromPoint = (x: number) => (x < 100 ? chip : document.getElementById('tenth'))
  return chip
}

const pointer = (type: string, x: number) =>
  new PointerEvent(type, { pointerId: 1, pointerType: 'mouse', button: 0, clientX: x, clientY: 5, bubbles: true, cancelable: true })

const CLOCK = new Date(2024, 4, 8, 9, 41, 30)

function dragTo(task: ReturnType<typeof makeTask>, x: number) {
  const chip = buildDays()
  const reschedule = vi.fn()
  const drag = useCalendarBoardDrag({
    dueDateForDrop: (dropped, key) => getDueDateForCalendarDrop(dropped, key, CLOCK),
    reschedule,
  })
  chip.addEventListener('pointerdown', (event) => drag.beginTaskDrag(event as PointerEvent, task))
  chip.dispatchEvent(pointer('pointerdown', 10))
  document.dispatchEvent(pointer('pointermove', 40))
  document.dispatchEvent(pointer('pointermove', x))
  document.dispatchEvent(pointer('pointerup', x))
  return reschedule
}

beforeEach(() => vi.stubGlobal('requestAnimationFrame', () => 0))
afterEach(() => vi.unstubAllGlobals())

describe('calendar dragging', () => {
  it('moves a task to the day it is dropped on, keeping its time of day', () => {
    const task = makeTask({ id: 't', due_date: new Date(2024, 4, 3, 14, 20, 5).toISOString() })
    const reschedule = dragTo(task, 150)
    expect(reschedule).toHaveBeenCalledWith(task, new Date(2024, 4, 10, 14, 20, 5))
  })

  it('does nothing when a task is dropped on its own day', () => {
    const task = makeTask({ id: 't', due_date: new Date(2024, 4, 3, 8).toISOString() })
    expect(dragTo(task, 50)).not.toHaveBeenCalled()
  })

  it('lets an unscheduled task land on any day at the current minute', () => {
    const task = makeTask({ id: 'u' })
    expect(dragOriginKey(task)).toBe('unscheduled')
    expect(dragTo(task, 50)).toHaveBeenCalledWith(task, new Date(2024, 4, 3, 9, 41))
  })
})

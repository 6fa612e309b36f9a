// Pointer drag of note sheets within their group. Sheets are found by `data-note-card-id` and
// `data-note-pinned`; the engine reports the dragged note and where it was dropped.
import { computed, onBeforeUnmount, ref, shallowRef, type CSSProperties, type Ref } from 'vue'
import { findDropTarget, type Box, type DropTarget, type SheetBox } from './noteDropTarget'

export const DRAG_THRESHOLD_PX = 6
const LABEL_MIN_WIDTH = 220
const BODY_CLASS = 'note-pointer-dragging'
const INTERACTIVE = 'button, textarea, input, select, option, a, label'

interface Press {
  pointerId: number
  noteId: string
  pinned: boolean
  startX: number
  startY: number
  offsetX: number
  offsetY: number
  width: number
}

interface Drag extends Press {
  x: number
  y: number
}

export interface NoteDragOptions {
  /** The element holding the sheets (the wall grid). */
  grid: Ref<HTMLElement | null>
  /** False while a note is edited, a reorder runs or a search is active. */
  canStart: () => boolean
  onDrop: (noteId: string, target: DropTarget) => void
}

function boxOf(element: Element): Box {
  const { left, top, right, bottom } = element.getBoundingClientRect()
  return { left, top, right, bottom }
}

export function useNoteDrag(options: NoteDragOptions) {
  let press: Press | null = null
  const drag = shallowRef<Drag | null>(null)
  const dropTarget = ref<DropTarget | null>(null)

  const draggingId = computed(() => drag.value?.noteId ?? null)
  const labelStyle = computed<CSSProperties | null>(() => {
    const active = drag.value
    if (!active) return null
    return {
      left: `${active.x - active.offsetX}px`,
      top: `${active.y - active.offsetY}px`,
      width: `${Math.max(active.width, LABEL_MIN_WIDTH)}px`,
    }
  })

  function sheets(): SheetBox[] {
    const grid = options.grid.value
    if (!grid) return []
    return [...grid.querySelectorAll<HTMLElement>('[data-note-card-id]')].map((element) => ({
      id: element.dataset.noteCardId ?? '',
      pinned: element.dataset.notePinned === 'true',
      box: boxOf(element),
    }))
  }

  function updateTarget(active: Drag): void {
    const grid = options.grid.value
    if (!grid) return
    const under = document.elementFromPoint(active.x, active.y)?.closest<HTMLElement>('[data-note-card-id]')
    dropTarget.value = findDropTarget(
      sheets(),
      boxOf(grid),
      { id: active.noteId, pinned: active.pinned },
      { x: active.x, y: active.y },
      under?.dataset.noteCardId ?? null,
    )
  }

  function onMove(event: PointerEvent): void {
    if (!press || event.pointerId !== press.pointerId) return
    if (!drag.value) {
      if (Math.hypot(event.clientX - press.startX, event.clientY - press.startY) < DRAG_THRESHOLD_PX) return
      document.body.classList.add(BODY_CLASS)
    }
    event.preventDefault()
    const active = { ...press, x: event.clientX, y: event.clientY }
    drag.value = active
    updateTarget(active)
  }

  function stop(): void {
    document.removeEventListener('pointermove', onMove)
    document.removeEventListener('pointerup', onEnd)
    document.removeEventListener('pointercancel', onEnd)
    document.body.classList.remove(BODY_CLASS)
    press = null
    drag.value = null
    dropTarget.value = null
  }

  function onEnd(event: PointerEvent): void {
    if (!press || event.pointerId !== press.pointerId) return
    const dropped = drag.value ? { noteId: drag.value.noteId, target: dropTarget.value } : null
    stop()
    if (dropped?.target) options.onDrop(dropped.noteId, dropped.target)
  }

  function onSheetPointerDown(event: PointerEvent, noteId: string, pinned: boolean): void {
    if (press || event.button !== 0 || !options.canStart()) return
    const sheet = event.currentTarget as HTMLElement
    if ((event.target as Element | null)?.closest(INTERACTIVE)) return
    const rect = sheet.getBoundingClientRect()
    press = {
      pointerId: event.pointerId,
      noteId,
      pinned,
      startX: event.clientX,
      startY: event.clientY,
      offsetX: event.clientX - rect.left,
      offsetY: event.clientY - rect.top,
      width: rect.width,
    }
    document.addEventListener('pointermove', onMove, { passive: false })
    document.addEventListener('pointerup', onEnd)
    document.addEventListener('pointercancel', onEnd)
    event.preventDefault()
  }

  onBeforeUnmount(stop)

  return { draggingId, dropTarget, labelStyle, onSheetPointerDown, cancel: stop }
}

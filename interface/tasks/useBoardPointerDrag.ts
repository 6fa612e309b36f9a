// Drag engine of the boards, on pointer events so that mouse, pen and touch behave alike.
// Drop targets are elements carrying `data-drop-status`; the engine only reports that a task
// was dropped on a target whose key differs from the one it was picked up from.
import { computed, getCurrentInstance, onBeforeUnmount, ref, shallowRef, type CSSProperties } from 'vue'
import './boardDrag.css'

export interface BoardPointerDragOptions<T> {
  onDropTask: (task: T, targetKey: string) => void
  /** Pixels the pointer must travel before a press becomes a drag. */
  threshold?: number
}

interface ScrollContainers {
  horizontal: HTMLElement | null
  vertical: HTMLElement | null
}

interface PendingPress<T> extends ScrollContainers {
  task: T
  /** The pressed card; a drag released over it is followed by a click on it. */
  element: HTMLElement
  originStatus: string
  pointerId: number
  startX: number
  startY: number
  offsetX: number
  offsetY: number
  width: number
}

interface ActiveDrag<T> extends PendingPress<T> {
  x: number
  y: number
}

type Axis = 'x' | 'y'

const EDGE_MAX = 72
const STEP_MIN = 4
const STEP_MAX = 18
const PREVIEW_MIN_WIDTH = 240
const DRAGGING_BODY_CLASS = 'board-pointer-dragging'
const SCROLLABLE_OVERFLOW = new Set(['auto', 'scroll', 'overlay'])

/**
 * Scroll step of one container on one axis for a pointer at `position` (viewport px):
 * negative towards the start, positive towards the end, 0 outside the edge zones.
 */
export function autoScrollStep(near: number, far: number, position: number, offset: number, maxOffset: number): number {
  const edge = Math.min(EDGE_MAX, (far - near) / 3)
  if (edge <= 0 || maxOffset <= 0) return 0
  const step = (p: number) => Math.max(STEP_MIN, Math.ceil(p * p * STEP_MAX))
  if (position < near + edge && offset > 0) return -step(Math.min((near + edge - position) / edge, 1))
  if (position > far - edge && offset < maxOffset) return step(Math.min((position - (far - edge)) / edge, 1))
  return 0
}

function dropKeyAt(x: number, y: number): string | null {
  const target = document.elementFromPoint(x, y)?.closest<HTMLElement>('[data-drop-status]')
  return target?.dataset.dropStatus ?? null
}

function findScrollContainer(element: Element | null, axis: Axis): HTMLElement | null {
  for (let node = element; node instanceof HTMLElement; node = node.parentElement) {
    const style = getComputedStyle(node)
    const overflow = axis === 'x' ? style.overflowX : style.overflowY
    const overflowing = axis === 'x' ? node.scrollWidth > node.clientWidth : node.scrollHeight > node.clientHeight
    if (SCROLLABLE_OVERFLOW.has(overflow) && overflowing) return node
  }
  return null
}

function scrollContainersOf(element: Element | null): ScrollContainers {
  return { horizontal: findScrollContainer(element, 'x'), vertical: findScrollContainer(element, 'y') }
}

/** Scrolls one container one frame's step; true when it moved. */
function scrollOnce(container: HTMLElement | null, axis: Axis, position: number): boolean {
  if (!container) return false
  const rect = container.getBoundingClientRect()
  if (axis === 'x') {
    const before = container.scrollLeft
    const step = autoScrollStep(rect.left, rect.right, position, before, container.scrollWidth - container.clientWidth)
    if (step !== 0) container.scrollLeft = before + step
    return container.scrollLeft !== before
  }
  const before = container.scrollTop
  const step = autoScrollStep(rect.top, rect.bottom, position, before, container.scrollHeight - container.clientHeight)
  if (step !== 0) container.scrollTop = before + step
  return container.scrollTop !== before
}

/** Whether a point lies over the element's box (cards ignore the pointer while a drag runs). */
function isOver(element: HTMLElement, x: number, y: number): boolean {
  if (!element.isConnected) return false
  const rect = element.getBoundingClientRect()
  return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom
}

function acceptsPress(event: PointerEvent): boolean {
  if (event.pointerType === 'touch' || event.pointerType === 'pen') return true
  return event.button === 0
}

export function useBoardPointerDrag<T>(options: BoardPointerDragOptions<T>) {
  const threshold = options.threshold ?? 6
  let pending: PendingPress<T> | null = null
  const drag = shallowRef<ActiveDrag<T> | null>(null)
  const hoverStatus = ref<string | null>(null)
  let suppressedClick = false
  let listening = false
  let frameId: number | null = null

  const draggingTask = computed(() => drag.value?.task ?? null)
  const isDragging = computed(() => drag.value !== null)
  const previewStyle = computed<CSSProperties | null>(() => {
    const active = drag.value
    if (!active) return null
    return {
      left: `${active.x - active.offsetX}px`,
      top: `${active.y - active.offsetY}px`,
      width: `${Math.max(active.width, PREVIEW_MIN_WIDTH)}px`,
    }
  })

  function isColumnHover(key: string): boolean {
    return drag.value !== null && hoverStatus.value === key
  }

  function consumeSuppressedClick(): boolean {
    const suppressed = suppressedClick
    suppressedClick = false
    return suppressed
  }

  function requestScrollFrame() {
    if (frameId !== null) return
    frameId = requestAnimationFrame(() => {
      frameId = null
      const active = drag.value
      if (!active) return
      const movedX = scrollOnce(active.horizontal, 'x', active.x)
      const movedY = scrollOnce(active.vertical, 'y', active.y)
      if (movedX || movedY) {
        hoverStatus.value = dropKeyAt(active.x, active.y)
        requestScrollFrame()
      }
    })
  }

  function onPointerMove(event: PointerEvent) {
    const active = drag.value
    if (active) {
      if (event.pointerId !== active.pointerId) return
      event.preventDefault()
      const under = document.elementFromPoint(event.clientX, event.clientY)
      const anchor = under?.closest('[data-drop-status]') ?? under ?? null
      const found = scrollContainersOf(anchor)
      drag.value = {
        ...active,
        horizontal: found.horizontal ?? active.horizontal,
        vertical: found.vertical ?? active.vertical,
        x: event.clientX,
        y: event.clientY,
      }
      hoverStatus.value = dropKeyAt(event.clientX, event.clientY)
      requestScrollFrame()
      return
    }
    if (!pending || event.pointerId !== pending.pointerId) return
    const distance = Math.hypot(event.clientX - pending.startX, event.clientY - pending.startY)
    if (distance < threshold) return
    drag.value = { ...pending, x: event.clientX, y: event.clientY }
    pending = null
    suppressedClick = true
    hoverStatus.value = dropKeyAt(event.clientX, event.clientY)
    document.body.classList.add(DRAGGING_BODY_CLASS)
    requestScrollFrame()
    event.preventDefault()
  }

  function onPointerRelease(event: PointerEvent) {
    const active = drag.value
    if (event.pointerId !== (active ?? pending)?.pointerId) return
    const target = active ? (dropKeyAt(event.clientX, event.clientY) ?? hoverStatus.value) : null
    // Only a release over the dragged card itself is followed by a click on it; anywhere else
    // no click comes that could consume the flag.
    if (active) suppressedClick = isOver(active.element, event.clientX, event.clientY)
    cleanup()
    if (active && target !== null && target !== active.originStatus) options.onDropTask(active.task, target)
  }

  function attachListeners() {
    if (listening) return
    document.addEventListener('pointermove', onPointerMove, { passive: false })
    document.addEventListener('pointerup', onPointerRelease)
    document.addEventListener('pointercancel', onPointerRelease)
    listening = true
  }

  function cleanup() {
    pending = null
    drag.value = null
    hoverStatus.value = null
    document.body.classList.remove(DRAGGING_BODY_CLASS)
    if (frameId !== null) cancelAnimationFrame(frameId)
    frameId = null
    if (listening) {
      document.removeEventListener('pointermove', onPointerMove)
      document.removeEventListener('pointerup', onPointerRelease)
      document.removeEventListener('pointercancel', onPointerRelease)
      listening = false
    }
  }

  function beginPointerDrag(event: PointerEvent, task: T, originStatus: string) {
    // One pointer at a time: a second contact during a drag starts nothing.
    if (drag.value) return
    // A new press means the click of an earlier drag is not coming any more.
    suppressedClick = false
    if (!acceptsPress(event)) return
    const element = (event.currentTarget ?? event.target) as HTMLElement | null
    if (!element) return
    const rect = element.getBoundingClientRect()
    pending = {
      task,
      element,
      originStatus,
      pointerId: event.pointerId,
      startX: event.clientX,
      startY: event.clientY,
      offsetX: event.clientX - rect.left,
      offsetY: event.clientY - rect.top,
      width: rect.width,
      ...scrollContainersOf(element),
    }
    attachListeners()
    event.preventDefault()
  }

  if (getCurrentInstance()) onBeforeUnmount(cleanup)

  return {
    beginPointerDrag,
    consumeSuppressedClick,
    draggingTask,
    isDragging,
    hoverStatus,
    isColumnHover,
    previewStyle,
  }
}

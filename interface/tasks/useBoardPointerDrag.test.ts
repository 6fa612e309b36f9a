import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h } from 'vue'
import { mount } from '@vue/test-utils'
import { autoScrollStep, useBoardPointerDrag } from './useBoardPointerDrag'

interface Fixture {
  card: HTMLElement
  todo: HTMLElement
  progress: HTMLElement
}

// Two columns side by side: x < 100 is "todo" (the card covers its top, up to y = 68),
// 100 ≤ x < 200 is "in_progress", beyond is outside.
function buildBoard(): Fixture {
  document.body.innerHTML = `
    <div data-drop-status="todo" id="todo"><article id="card"><span id="inner">t</span></article></div>
    <div data-drop-status="in_progress" id="progress"></div>`
  const card = document.getElementById('card')!
  const todo = document.getElementById('todo')!
  const progress = document.getElementById('progress')!
  card.getBoundingClientRect = () => ({ left: 5, top: 8, width: 90, height: 60, right: 95, bottom: 68, x: 5, y: 8 }) as DOMRect
  document.elementFromPoint = (x: number, y: number) =>
    x < 100 ? (y < 68 ? document.getElementById('inner') : todo) : x < 200 ? progress : document.body
  return { card, todo, progress }
}

function pointer(type: string, x: number, y: number, init: PointerEventInit = {}) {
  return new PointerEvent(type, { pointerId: 1, pointerType: 'mouse', button: 0, clientX: x, clientY: y, bubbles: true, cancelable: true, ...init })
}

const move = (x: number, y: number, init?: PointerEventInit) => document.dispatchEvent(pointer('pointermove', x, y, init))
const release = (x: number, y: number, init?: PointerEventInit) => document.dispatchEvent(pointer('pointerup', x, y, init))

function setup(threshold?: number) {
  const board = buildBoard()
  const onDropTask = vi.fn()
  const engine = useBoardPointerDrag<{ id: string }>({ onDropTask, threshold })
  const task = { id: 't1' }
  board.card.addEventListener('pointerdown', (event) => engine.beginPointerDrag(event as PointerEvent, task, 'todo'))
  const press = (x: number, y: number, init?: PointerEventInit) => board.card.dispatchEvent(pointer('pointerdown', x, y, init))
  return { ...board, engine, onDropTask, task, press }
}

let frames: FrameRequestCallback[] = []
beforeEach(() => {
  frames = []
  vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback))
  vi.stubGlobal('cancelAnimationFrame', () => {
    frames = []
  })
})
afterEach(() => {
  vi.unstubAllGlobals()
})

function runFrame() {
  const pending = frames
  frames = []
  for (const callback of pending) callback(0)
}

describe('press, drag and click', () => {
  it('treats a 5 px move as a click and a 6 px move as a drag whose click is swallowed once', () => {
    const { engine, press } = setup()
    press(10, 10)
    move(13, 14)
    expect(engine.isDragging.value).toBe(false)
    release(13, 14)
    expect(engine.consumeSuppressedClick()).toBe(false)

    press(10, 10)
    move(16, 10)
    expect(engine.isDragging.value).toBe(true)
    expect(document.body.classList.contains('board-pointer-dragging')).toBe(true)
    release(16, 10)
    expect(engine.isDragging.value).toBe(false)
    expect(document.body.classList.contains('board-pointer-dragging')).toBe(false)
    expect(engine.consumeSuppressedClick()).toBe(true)
    expect(engine.consumeSuppressedClick()).toBe(false)
  })

  // The platform clicks the card after a release only when the release is over the card; cards
  // ignore the pointer during a drag, so elsewhere no click comes.
  it.each([
    ['dropped on another column', 150, 10, false],
    ['released on its own column, below the card', 50, 90, false],
    ['released outside the board', 500, 10, false],
    ['a 6 px drag released on its own card', 16, 10, true],
  ])('%s: only the click ending the drag is swallowed, the next click opens the card', (_name, x, y, onCard) => {
    const { card, engine, press } = setup()
    const opened = vi.fn()
    card.addEventListener('click', () => {
      if (!engine.consumeSuppressedClick()) opened()
    })
    press(10, 10)
    move(x, y)
    release(x, y)
    if (onCard) card.click()
    expect(opened).not.toHaveBeenCalled()
    // A keyboard user opening a card asks without a press first.
    expect(engine.consumeSuppressedClick()).toBe(false)

    press(10, 10)
    move(x, y)
    release(x, y)
    if (onCard) card.click()
    press(20, 20)
    release(20, 20)
    card.click()
    expect(opened).toHaveBeenCalledOnce()
  })

  it('honours a custom threshold', () => {
    const { engine, press } = setup(20)
    press(10, 10)
    move(25, 10)
    expect(engine.isDragging.value).toBe(false)
    move(30, 10)
    expect(engine.isDragging.value).toBe(true)
  })

  it('reports a drop on another target only', () => {
    const { onDropTask, press, task } = setup()
    press(10, 10)
    move(50, 10)
    release(60, 10)
    press(10, 10)
    move(500, 10)
    release(500, 10)
    expect(onDropTask).not.toHaveBeenCalled()

    press(10, 10)
    move(150, 10)
    release(150, 10)
    expect(onDropTask).toHaveBeenCalledExactlyOnceWith(task, 'in_progress')
  })

  it('falls back to the last hovered target when the release point has none', () => {
    const { onDropTask, press, task } = setup()
    press(10, 10)
    move(150, 10)
    document.elementFromPoint = () => null
    document.dispatchEvent(pointer('pointercancel', 0, 0))
    expect(onDropTask).toHaveBeenCalledExactlyOnceWith(task, 'in_progress')
  })

  it('tracks hover and places the ghost by the press offset with a 240 px minimum width', () => {
    const { engine, press } = setup()
    press(25, 30)
    move(150, 40)
    expect(engine.hoverStatus.value).toBe('in_progress')
    expect(engine.isColumnHover('in_progress')).toBe(true)
    expect(engine.isColumnHover('todo')).toBe(false)
    expect(engine.draggingTask.value).toEqual({ id: 't1' })
    expect(engine.previewStyle.value).toEqual({ left: '130px', top: '18px', width: '240px' })
    release(150, 40)
    expect(engine.previewStyle.value).toBeNull()
    expect(engine.hoverStatus.value).toBeNull()
  })

  it.each([
    ['secondary mouse button', { pointerType: 'mouse', button: 2 }, false],
    ['middle mouse button', { pointerType: 'mouse', button: 1 }, false],
    ['touch contact', { pointerType: 'touch', button: 0 }, true],
    ['pen with its barrel button', { pointerType: 'pen', button: 2 }, true],
  ])('%s', (_name, init, starts) => {
    const { engine, press } = setup()
    press(10, 10, init)
    move(150, 10, init)
    expect(engine.isDragging.value).toBe(starts)
  })

  it('follows one pointer only', () => {
    const { engine, onDropTask, press, task } = setup()
    const touch = { pointerType: 'touch' }
    press(10, 10, touch)
    move(150, 10, touch)
    move(60, 10, { ...touch, pointerId: 2 })
    release(60, 10, { ...touch, pointerId: 2 })
    expect(engine.isDragging.value).toBe(true)
    expect(engine.hoverStatus.value).toBe('in_progress')
    press(60, 10, { ...touch, pointerId: 3 })
    release(150, 10, touch)
    expect(onDropTask).toHaveBeenCalledExactlyOnceWith(task, 'in_progress')
  })

  it('cleans up when its owner is removed', () => {
    const board = buildBoard()
    const onDropTask = vi.fn()
    let begin: ((event: PointerEvent) => void) | undefined
    const Owner = defineComponent({
      setup() {
        const engine = useBoardPointerDrag({ onDropTask })
        begin = (event) => engine.beginPointerDrag(event, { id: 't' }, 'todo')
        return () => h('div')
      },
    })
    const wrapper = mount(Owner)
    board.card.addEventListener('pointerdown', (event) => begin!(event as PointerEvent))
    board.card.dispatchEvent(pointer('pointerdown', 10, 10))
    move(150, 10)
    expect(document.body.classList.contains('board-pointer-dragging')).toBe(true)
    wrapper.unmount()
    expect(document.body.classList.contains('board-pointer-dragging')).toBe(false)
    release(150, 10)
    expect(onDropTask).not.toHaveBeenCalled()
  })
})

describe('edge auto-scroll', () => {
  // A container from 0 to 216 px (edge zone 72 px) that can scroll 500 px.
  it.each([
    ['10 px inside the far edge', 206, 0, 14],
    ['right at the far edge', 216, 0, 18],
    ['beyond the far edge', 260, 0, 18],
    ['just inside the far zone', 145, 0, 4],
    ['at the end already', 206, 500, 0],
    ['in the middle', 108, 200, 0],
    ['10 px inside the near edge', 10, 200, -14],
    ['near edge at the start', 10, 0, 0],
  ])('%s', (_name, position, offset, step) => {
    expect(autoScrollStep(0, 216, position, offset, 500)).toBe(step)
  })

  it.each([
    ['a small container narrows the zone to a third', 0, 90, 59, 0, 100, 0],
    ['a small container at its far side', 0, 90, 90, 0, 100, 18],
    ['an empty container never scrolls', 0, 0, 0, 0, 100, 0],
    ['a container that cannot scroll', 0, 216, 210, 0, 0, 0],
  ])('%s', (_name, near, far, position, offset, max, step) => {
    expect(autoScrollStep(near, far, position, offset, max)).toBe(step)
  })

  it('scrolls the column under the pointer frame by frame and stops at the end', () => {
    const { progress, engine, press } = setup()
    progress.style.overflowY = 'auto'
    Object.defineProperty(progress, 'clientHeight', { value: 216 })
    Object.defineProperty(progress, 'scrollHeight', { value: 246 })
    progress.getBoundingClientRect = () => ({ left: 100, right: 200, top: 0, bottom: 216, width: 100, height: 216 }) as DOMRect
    let scrollTop = 0
    Object.defineProperty(progress, 'scrollTop', {
      get: () => scrollTop,
      set: (value: number) => {
        scrollTop = Math.min(Math.max(value, 0), 30)
      },
    })

    press(10, 10)
    move(150, 100)
    expect(engine.isDragging.value).toBe(true)
    runFrame()
    expect(scrollTop).toBe(0)
    move(150, 206)
    runFrame()
    expect(scrollTop).toBe(14)
    runFrame()
    expect(scrollTop).toBe(28)
    runFrame()
    expect(scrollTop).toBe(30)
    runFrame()
    expect(frames).toHaveLength(0)
  })
})

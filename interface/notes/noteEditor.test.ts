import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { Note } from './models'
import {
  AUTOSAVE_DELAY_MS,
  createEditState,
  createNoteEditor,
  EDITING_STATUS,
  FAILED_STATUS,
  SAVED_STATUS,
  SAVED_STATUS_MS,
  SAVING_STATUS,
  type NoteEditorHooks,
} from './noteEditor'

function note(id: string, content: string): Note {
  return { id, content, pinned: false, order_index: 1, updated_at: '2024-05-01T00:00:00Z' }
}

interface Pending {
  id: string
  content: string
  resolve: (note: Note) => void
  reject: (error: Error) => void
}

/** An editor whose service calls wait until the test answers them. */
function setup() {
  const state = createEditState()
  const calls: Pending[] = []
  const hooks = {
    update: vi.fn(
      (id: string, content: string) =>
        new Promise<Note>((resolve, reject) => calls.push({ id, content, resolve, reject })),
    ),
    saved: vi.fn(),
    warn: vi.fn(),
    fail: vi.fn(),
    succeed: vi.fn(),
  } satisfies NoteEditorHooks
  const editor = createNoteEditor(state, hooks)
  const answer = async (index: number, outcome: 'ok' | 'fail' = 'ok') => {
    const call = calls[index]!
    if (outcome === 'ok') call.resolve(note(call.id, call.content))
    else call.reject(new Error('网络连接失败'))
    await vi.advanceTimersByTimeAsync(0)
  }
  return { state, hooks, editor, calls, answer }
}

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

describe('automatic save', () => {
  it('saves once, 800 ms after the last keystroke, with the text as typed', async () => {
    const { state, editor, calls, answer, hooks } = setup()
    editor.open(note('1', 'old'))
    expect(state.status).toBe(EDITING_STATUS)
    editor.input('old a')
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS - 1)
    editor.input('  old ab\r\n')
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS - 1)
    expect(calls).toHaveLength(0)
    await vi.advanceTimersByTimeAsync(1)
    expect(calls.map((call) => call.content)).toEqual(['  old ab\r\n'])
    expect(state.savingId).toBe('1')
    expect(state.status).toBe(SAVING_STATUS)

    await answer(0)
    expect(hooks.saved).toHaveBeenCalledWith(note('1', '  old ab\r\n'))
    expect(state.baseline).toBe('  old ab\r\n')
    expect(state.savingId).toBeNull()
    expect(state.status).toBe(SAVED_STATUS)
    await vi.advanceTimersByTimeAsync(SAVED_STATUS_MS)
    expect(state.status).toBe('')
    expect(hooks.succeed).not.toHaveBeenCalled()
  })

  it('sends nothing when the text is back to what was saved', async () => {
    const { editor, calls } = setup()
    editor.open(note('1', 'same'))
    editor.input('samex')
    editor.input('same')
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS)
    expect(calls).toHaveLength(0)
  })

  it.each([
    ['blank', '  \n ', '内容不能为空'],
    ['too long', 'a'.repeat(12001), '内容超出 12000 字'],
  ])('only changes the status for %s text', async (_name, text, status) => {
    const { state, editor, calls, hooks } = setup()
    editor.open(note('1', 'old'))
    editor.input(text)
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS)
    expect(calls).toHaveLength(0)
    expect(state.status).toBe(status)
    expect(hooks.warn).not.toHaveBeenCalled()
  })
})

describe('a failed save', () => {
  it('keeps the text and tries again on the next change', async () => {
    const { state, editor, calls, answer, hooks } = setup()
    editor.open(note('1', 'old'))
    editor.input('typed')
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS)
    await answer(0, 'fail')
    expect(state.text).toBe('typed')
    expect(state.baseline).toBe('old')
    expect(state.status).toBe(FAILED_STATUS)
    expect(hooks.fail).not.toHaveBeenCalled() // automatic saves only change the label

    editor.input('typed more')
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS)
    expect(calls[1]!.content).toBe('typed more')
    await answer(1)
    expect(state.baseline).toBe('typed more')
  })

  it('keeps the editor open when leaving fails, and closes it once a retry succeeds', async () => {
    const { state, editor, answer, hooks } = setup()
    editor.open(note('1', 'old'))
    editor.input('typed')
    const leaving = editor.save({ showErrors: true, close: true })
    await answer(0, 'fail')
    expect(await leaving).toBe(false)
    expect(hooks.fail).toHaveBeenCalledWith(expect.any(Error), '自动保存失败')
    expect(state.noteId).toBe('1')
    expect(state.text).toBe('typed')

    const again = editor.save({ showErrors: true, close: true })
    await answer(1)
    expect(await again).toBe(true)
    expect(state.noteId).toBeNull()
    expect(editor.unsaved()).toBeNull()
  })

  it('offers the unsaved text for a last send when the page goes away', async () => {
    const { editor, answer } = setup()
    editor.open(note('1', 'old'))
    expect(editor.unsaved()).toBeNull()
    editor.input('typed')
    expect(editor.unsaved()).toEqual({ id: '1', content: 'typed' })
    void editor.save()
    await answer(0, 'fail')
    expect(editor.unsaved()).toEqual({ id: '1', content: 'typed' })
    editor.input('   ')
    expect(editor.unsaved()).toBeNull()
  })
})

describe('typing while a save runs', () => {
  it('keeps the newer text and saves it after the running save', async () => {
    const { state, editor, calls, answer } = setup()
    editor.open(note('1', 'old'))
    editor.input('first')
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS)
    editor.input('first and second')
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS)
    expect(calls).toHaveLength(1) // waits for the running save

    await answer(0)
    expect(state.text).toBe('first and second')
    expect(state.baseline).toBe('first')
    expect(calls.map((call) => call.content)).toEqual(['first', 'first and second'])
    await answer(1)
    expect(state.baseline).toBe('first and second')
  })

  it('does not close on leaving until the newer text is saved', async () => {
    const { state, editor, calls, answer } = setup()
    editor.open(note('1', 'old'))
    editor.input('first')
    const leaving = editor.save({ close: true })
    editor.input('first and second')
    await answer(0)
    expect(state.noteId).toBe('1')
    expect(calls[1]!.content).toBe('first and second')
    await answer(1)
    expect(await leaving).toBe(true)
    expect(state.noteId).toBeNull()
  })
})

describe('closing and switching', () => {
  it('Esc drops text typed since the last save', async () => {
    const { state, editor, calls } = setup()
    editor.open(note('1', 'old'))
    editor.input('typed')
    editor.close()
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS)
    expect(calls).toHaveLength(0)
    expect(state).toEqual(createEditState())
  })

  it('a save answered after Esc still reaches the wall but not the closed editor', async () => {
    const { state, editor, answer, hooks } = setup()
    editor.open(note('1', 'old'))
    editor.input('typed')
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS)
    editor.close()
    await answer(0)
    expect(hooks.saved).toHaveBeenCalledWith(note('1', 'typed'))
    expect(state).toEqual(createEditState())
  })

  it('opening another note saves the first; a blank first note stays open with a warning', async () => {
    const { state, editor, calls, answer, hooks } = setup()
    editor.open(note('1', 'one'))
    editor.input(' ')
    expect(await editor.switchTo(note('2', 'two'))).toBe(false)
    expect(hooks.warn).toHaveBeenCalledWith('便签内容不能为空')
    expect(state.noteId).toBe('1')

    editor.input('one edited')
    const switching = editor.switchTo(note('2', 'two'))
    await answer(0)
    expect(await switching).toBe(true)
    expect(calls).toHaveLength(1)
    expect(state).toMatchObject({ noteId: '2', text: 'two', baseline: 'two', status: EDITING_STATUS })
  })

  it('an explicit save shows success and keeps editing', async () => {
    const { state, editor, answer, hooks } = setup()
    editor.open(note('1', 'old'))
    editor.input('new')
    const saving = editor.save({ showSuccess: true, showErrors: true })
    await answer(0)
    expect(await saving).toBe(true)
    expect(hooks.succeed).toHaveBeenCalledWith('便签已保存')
    expect(state.noteId).toBe('1')
  })
})

// In-place editing of one note: automatic save after a typing pause, explicit saves, and saves
// that run one after another so no typed text is ever overwritten or lost.
import { NOTE_MAX_LENGTH, noteTextProblem, type Note } from './models'

export const AUTOSAVE_DELAY_MS = 800
export const SAVED_STATUS_MS = 1800

export const EDITING_STATUS = '编辑中，停止输入后自动保存'
export const SAVING_STATUS = '自动保存中...'
export const SAVED_STATUS = '已自动保存'
export const FAILED_STATUS = '保存失败'

/** The view's reactive state; the editor only writes these members. */
export interface NoteEditState {
  noteId: string | null
  text: string
  /** The content last saved or loaded. */
  baseline: string
  /** The note whose save is running. */
  savingId: string | null
  status: string
}

export function createEditState(): NoteEditState {
  return { noteId: null, text: '', baseline: '', savingId: null, status: '' }
}

export interface NoteEditorHooks {
  update(id: string, content: string): Promise<Note>
  /** A saved note comes back: put it into the wall. */
  saved(note: Note): void
  warn(message: string): void
  fail(error: unknown, fallback: string): void
  succeed(message: string): void
}

export interface SaveOptions {
  showSuccess?: boolean
  showErrors?: boolean
  close?: boolean
}

export interface NoteEditor {
  open(note: Note): void
  /** Saves the open note first (showing errors); true when `note` is now the one edited. */
  switchTo(note: Note): Promise<boolean>
  input(text: string): void
  save(options?: SaveOptions): Promise<boolean>
  /** Drops whatever was typed since the last save. */
  close(): void
  /** Text typed but not yet saved, for a last send when the page goes away. */
  unsaved(): { id: string; content: string } | null
}

const PROBLEM_TEXTS = {
  empty: { status: '内容不能为空', warning: '便签内容不能为空' },
  too_long: { status: `内容超出 ${NOTE_MAX_LENGTH} 字`, warning: `便签内容不能超过 ${NOTE_MAX_LENGTH} 个字符` },
} as const

export function createNoteEditor(state: NoteEditState, hooks: NoteEditorHooks): NoteEditor {
  let autosaveTimer: ReturnType<typeof setTimeout> | null = null
  let statusTimer: ReturnType<typeof setTimeout> | null = null
  let running: Promise<boolean> | null = null

  function cancelAutosave(): void {
    if (autosaveTimer !== null) clearTimeout(autosaveTimer)
    autosaveTimer = null
  }

  function setStatus(text: string, clearAfterMs?: number): void {
    if (statusTimer !== null) clearTimeout(statusTimer)
    statusTimer = null
    state.status = text
    if (clearAfterMs !== undefined) {
      statusTimer = setTimeout(() => {
        statusTimer = null
        state.status = ''
      }, clearAfterMs)
    }
  }

  function close(): void {
    cancelAutosave()
    setStatus('')
    state.noteId = null
    state.text = ''
    state.baseline = ''
    state.savingId = null
  }

  function open(note: Note): void {
    cancelAutosave()
    state.noteId = note.id
    state.text = note.content
    state.baseline = note.content
    state.savingId = null
    setStatus(EDITING_STATUS)
  }

  async function send(id: string, content: string, options: SaveOptions): Promise<boolean> {
    state.savingId = id
    setStatus(SAVING_STATUS)
    try {
      const note = await hooks.update(id, content)
      hooks.saved(note)
      if (state.noteId !== id) return true // closed meanwhile: the wall has the saved note
      state.baseline = note.content
      // Text typed during the save is newer than the answer: it stays for the next save.
      if (state.text === content) {
        state.text = note.content
        setStatus(SAVED_STATUS, SAVED_STATUS_MS)
      }
      if (options.showSuccess) hooks.succeed('便签已保存')
      return true
    } catch (error) {
      if (state.noteId === id) setStatus(FAILED_STATUS)
      if (options.showErrors) hooks.fail(error, '自动保存失败')
      return false
    } finally {
      if (state.savingId === id) state.savingId = null
    }
  }

  async function save(options: SaveOptions = {}): Promise<boolean> {
    cancelAutosave()
    for (;;) {
      // One save at a time: a later one starts from what the earlier one left.
      while (running !== null) await running
      const id = state.noteId
      if (id === null) return true
      if (state.text === state.baseline) {
        if (options.close) close()
        return true
      }
      const problem = noteTextProblem(state.text)
      if (problem !== null) {
        setStatus(PROBLEM_TEXTS[problem].status)
        if (options.showErrors) hooks.warn(PROBLEM_TEXTS[problem].warning)
        return false
      }
      const attempt = send(id, state.text, options)
      running = attempt
      let saved: boolean
      try {
        saved = await attempt
      } finally {
        if (running === attempt) running = null
      }
      // Closing waits until text typed during the save is saved too.
      if (!saved || !options.close) return saved
    }
  }

  function input(text: string): void {
    if (state.noteId === null) return
    state.text = text
    setStatus(EDITING_STATUS)
    cancelAutosave()
    autosaveTimer = setTimeout(() => {
      autosaveTimer = null
      void save()
    }, AUTOSAVE_DELAY_MS)
  }

  async function switchTo(note: Note): Promise<boolean> {
    if (state.noteId === note.id) return true
    if (!(await save({ showErrors: true, close: true }))) return false
    open(note)
    return true
  }

  function unsaved(): { id: string; content: string } | null {
    if (state.noteId === null || state.text === state.baseline || noteTextProblem(state.text) !== null) return null
    return { id: state.noteId, content: state.text }
  }

  return { open, switchTo, input, save, close, unsaved }
}

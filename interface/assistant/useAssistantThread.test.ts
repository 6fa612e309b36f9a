import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { ref } from 'vue'
import { ElMessage } from 'element-plus'

const service = vi.hoisted(() => ({ listSessions: vi.fn(), saveSession: vi.fn(), chatStream: vi.fn() }))
vi.mock('@/assistant/assistantService', () => ({ assistantService: service }))

import { assistantTextMessage, userMessage, type AssistantChatResult, type AssistantSession } from '@/assistant/models'
import { toStoredThread } from '@/assistant/storedForm'
import type { ChatStreamHandlers } from '@/assistant/streamReader'
import { GREETING_TEXT, PENDING_REPLY_TEXT, RESET_TEXT, useAssistantThread } from '@/assistant/useAssistantThread'

function stored(id: string, question = `问题 ${id}`) {
  return { id, conversationId: `c-${id}`, provider: 'mock', thread: toStoredThread([userMessage(question)]), updatedAt: 't' }
}

function makeThread() {
  return useAssistantThread({ projects: ref([]), tasks: ref([]), scrollToBottom: () => {} })
}

const result: AssistantChatResult = { provider: 'mock', conversation_id: 'c-new', reply: '好的', drafts: [] }

beforeEach(() => {
  vi.useFakeTimers()
  for (const fn of Object.values(service)) fn.mockReset()
  service.listSessions.mockResolvedValue([])
  service.saveSession.mockImplementation(async (id: string) => ({ id, updatedAt: 'saved' }))
  vi.spyOn(ElMessage, 'error').mockImplementation((() => {}) as never)
  vi.spyOn(console, 'error').mockImplementation(() => {})
})

afterEach(() => {
  vi.useRealTimers()
  vi.restoreAllMocks()
})

describe('loading sessions', () => {
  it('makes the first listed session current and saves nothing', async () => {
    service.listSessions.mockResolvedValue([stored('a'), stored('b'), { id: 3, thread: [] }, stored('c')])
    const state = makeThread()
    await state.loadSessions()
    await vi.advanceTimersByTimeAsync(2000)
    expect(state.activeSessionId.value).toBe('a')
    expect(state.conversationId.value).toBe('c-a')
    expect(state.sessions.value.map((s) => s.id)).toEqual(['a', 'b', 'c'])
    expect(service.saveSession).not.toHaveBeenCalled()
  })

  it('keeps the greeting when the list fails', async () => {
    service.listSessions.mockRejectedValue(new Error('down'))
    const state = makeThread()
    await state.loadSessions()
    expect(state.thread.value[0].content).toBe(GREETING_TEXT)
    expect(state.loadingSessions.value).toBe(false)
  })
})

describe('sending', () => {
  it('streams deltas into the pending message and saves 500 ms after the result', async () => {
    const state = makeThread()
    await state.loadSessions()
    let finish: (value: AssistantChatResult) => void = () => {}
    service.chatStream.mockImplementation((_request, handlers: ChatStreamHandlers) => {
      handlers.onDelta?.({ provider: 'mock', conversation_id: 'c-new', text: '好' })
      return new Promise((resolve) => (finish = resolve))
    })
    state.inputText.value = '  你好  '
    const sent = state.sendMessage()
    expect(state.inputText.value).toBe('')
    expect(state.thread.value.at(-1)).toMatchObject({ content: '好', pending: true })
    expect(service.chatStream.mock.calls[0][0].messages).toEqual([{ role: 'user', content: '你好' }])
    await vi.advanceTimersByTimeAsync(600) // silent stream: the thread as it stands is saved
    expect(service.saveSession).toHaveBeenCalledTimes(1)
    finish(result)
    await sent
    expect(state.thread.value.at(-1)).toMatchObject({ content: '好的', pending: false })
    expect(state.conversationId.value).toBe('c-new')
    await vi.advanceTimersByTimeAsync(499)
    expect(service.saveSession).toHaveBeenCalledTimes(1)
    await vi.advanceTimersByTimeAsync(1)
    expect(service.saveSession).toHaveBeenCalledTimes(2)
    expect(state.sending.value).toBe(false)
  })

  it.each([
    ['after some text', '部分回答', '部分回答\n\n[回复中断：额度不足]'],
    ['before any text', '', '这次处理失败：额度不足'],
  ])('a failure %s is kept in the thread', async (_name, partial, content) => {
    const state = makeThread()
    await state.loadSessions()
    service.chatStream.mockImplementation(async (_request, handlers: ChatStreamHandlers) => {
      if (partial) handlers.onDelta?.({ text: partial })
      throw new Error('额度不足')
    })
    await state.sendMessage('问一下')
    expect(state.thread.value.at(-1)).toMatchObject({ content, role: 'assistant' })
    expect(state.thread.value.at(-1)?.pending).toBeFalsy()
    expect(ElMessage.error).toHaveBeenCalledWith('额度不足')
  })
})

describe('saving', () => {
  it('keeps the time of the later-issued save when answers arrive in reverse order', async () => {
    const state = makeThread()
    await state.loadSessions()
    const answers: Array<(value: { id: string; updatedAt: string }) => void> = []
    service.saveSession.mockImplementation(() => new Promise((resolve) => answers.push(resolve)))
    const id = state.activeSessionId.value
    state.appendAssistantMessage(assistantTextMessage('一'))
    await vi.advanceTimersByTimeAsync(500)
    state.appendAssistantMessage(assistantTextMessage('二'))
    await vi.advanceTimersByTimeAsync(500)
    answers[1]({ id, updatedAt: 'second' })
    await vi.advanceTimersByTimeAsync(0)
    answers[0]({ id, updatedAt: 'first' })
    await vi.advanceTimersByTimeAsync(0)
    expect(state.sessions.value[0].updatedAt).toBe('second')
  })
})

describe('sessions in the drawer', () => {
  it('reuses a greeting-only session on reset and starts a new one after conversation', async () => {
    const state = makeThread()
    await state.loadSessions()
    const first = state.activeSessionId.value
    await state.resetConversation()
    expect(state.activeSessionId.value).toBe(first)
    expect(state.thread.value.map((m) => m.content)).toEqual([RESET_TEXT])
    service.chatStream.mockResolvedValue(result)
    await state.sendMessage('你好')
    await state.resetConversation()
    expect(state.activeSessionId.value).not.toBe(first)
    expect(state.sessions.value.map((s) => s.id)).toEqual([state.activeSessionId.value, first])
  })

  it('holds at most 20 sessions, the newest first', async () => {
    service.listSessions.mockResolvedValue(Array.from({ length: 20 }, (_, i) => stored(`s${i}`)))
    const state = makeThread()
    await state.loadSessions()
    service.chatStream.mockResolvedValue(result)
    await state.sendMessage('再问')
    await state.resetConversation()
    expect(state.sessions.value).toHaveLength(20)
    expect(state.sessions.value.map((s) => s.id)).not.toContain('s19')
    expect(state.sessions.value[1].id).toBe('s0')
  })

  it('selects a listed session and shows a reply saved mid-stream without its dots', async () => {
    const pending = { ...stored('p'), thread: toStoredThread([userMessage('q'), { ...assistantTextMessage(PENDING_REPLY_TEXT), pending: true }]) }
    service.listSessions.mockResolvedValue([stored('a'), pending])
    const state = makeThread()
    await state.loadSessions()
    await state.selectSession('p')
    expect(state.activeSessionId.value).toBe('p')
    expect(state.thread.value[1]).toMatchObject({ pending: false, content: '这次回复没有完成。' })
    expect(state.sessions.value[0].id).toBe('p')
  })

  it('titles a session by its first user message', () => {
    const state = makeThread()
    const session: AssistantSession = state.sessions.value[0]
    expect(state.sessionItems.value[0]).toMatchObject({ id: session.id, title: '新会话', isEmpty: true })
  })
})

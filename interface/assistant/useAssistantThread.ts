// The thread state of one workspace panel: the current session and its messages, the drawer's
// session list, the sending flow and the delayed, latest-wins saving of sessions.
import { computed, ref, type Ref } from 'vue'
import { ElMessage } from 'element-plus'
import { errorText } from '@/core/http'
import { assistantService } from '@/assistant/assistantService'
import { buildChatRequest } from '@/assistant/chatRequest'
import {
  assistantTextMessage,
  createAssistantId,
  resultToMessage,
  userMessage,
  type AssistantMessage,
  type AssistantProjectDraft,
  type AssistantReportRequest,
  type AssistantSession,
  type AssistantTaskDraft,
} from '@/assistant/models'
import { toSessionItem } from '@/assistant/sessionItems'
import { copySession, readStoredSession, toStoredThread } from '@/assistant/storedForm'
import type { Project } from '@/projects/models'
import type { Task } from '@/tasks/models'

export const MAX_SESSIONS = 20
export const SAVE_DELAY_MS = 500
export const PENDING_REPLY_TEXT = '正在努力理解你的需求...'
export const GREETING_TEXT = '直接告诉我你要处理的事情。我会先帮你识别，再给出可确认的结果。'
export const GREETING_SUGGESTIONS = ['明天下午 3 点提醒我给客户发方案', '帮我看看全部项目的当前进度', '生成本周周报草稿']
export const RESET_TEXT = '对话已清空。继续输入你的需求，我会重新开始识别。'
export const RESET_SUGGESTIONS = ['今天下班前提醒我确认合同', '帮我看看官网改版项目当前进度', '生成今天的日报草稿']
const INTERRUPTED_TEXT = '这次回复没有完成。'

function localMessage(content: string, suggestions: string[]): AssistantMessage {
  return { ...assistantTextMessage(content), suggestions: [...suggestions], localOnly: true }
}

// A reply that was still streaming when its session was saved shows what arrived, without the dots.
function settled(message: AssistantMessage): AssistantMessage {
  if (!message.pending) return message
  const content = message.content === PENDING_REPLY_TEXT ? INTERRUPTED_TEXT : message.content
  return { ...message, content, pending: false }
}

export interface ThreadOptions {
  projects: Ref<Project[]>
  tasks: Ref<Task[]>
  scrollToBottom: () => void
}

export function useAssistantThread({ projects, tasks, scrollToBottom }: ThreadOptions) {
  const inputText = ref('')
  const loadingSessions = ref(true)
  const sending = ref(false)
  const conversationId = ref<string | null>(null)
  const provider = ref<string | null>(null)
  const activeSessionId = ref(createAssistantId())
  const thread = ref<AssistantMessage[]>([localMessage(GREETING_TEXT, GREETING_SUGGESTIONS)])
  const sessions = ref<AssistantSession[]>([snapshot()])
  let loaded = false
  let saveTimer: ReturnType<typeof setTimeout> | null = null
  let savesIssued = 0
  let savesApplied = 0

  const canSend = computed(() => inputText.value.trim() !== '' && !sending.value && !loadingSessions.value)
  const sessionItems = computed(() => sessions.value.map(toSessionItem))

  function snapshot(): AssistantSession {
    return copySession({
      id: activeSessionId.value,
      conversationId: conversationId.value,
      provider: provider.value,
      thread: thread.value,
      updatedAt: new Date().toISOString(),
    })
  }

  function putFirst(session: AssistantSession): void {
    sessions.value = [session, ...sessions.value.filter((entry) => entry.id !== session.id)].slice(0, MAX_SESSIONS)
  }

  async function save(session: AssistantSession): Promise<void> {
    if (!loaded) return
    const number = ++savesIssued
    try {
      const saved = await assistantService.saveSession(session.id, {
        conversationId: session.conversationId,
        provider: session.provider,
        thread: toStoredThread(session.thread),
      })
      if (savesApplied > number) return
      savesApplied = number
      const entry = sessions.value.find((item) => item.id === saved.id)
      if (entry && typeof saved.updatedAt === 'string') entry.updatedAt = saved.updatedAt
    } catch (error) {
      console.error('保存 AI 会话失败:', error)
    }
  }

  function recordChange(): void {
    const session = snapshot()
    putFirst(session)
    if (!loaded) return
    if (saveTimer) clearTimeout(saveTimer)
    saveTimer = setTimeout(() => {
      saveTimer = null
      void save(session)
    }, SAVE_DELAY_MS)
  }

  /** Saves the pending change of a session at once. */
  async function flushSessionSave(id: string): Promise<void> {
    if (!saveTimer) return
    clearTimeout(saveTimer)
    saveTimer = null
    const entry = sessions.value.find((item) => item.id === id)
    if (entry) await save(entry)
  }

  function takeOver(session: AssistantSession): void {
    activeSessionId.value = session.id
    conversationId.value = session.conversationId
    provider.value = session.provider
    thread.value = copySession(session).thread
    inputText.value = ''
  }

  async function loadSessions(): Promise<void> {
    loadingSessions.value = true
    try {
      const kept = (await assistantService.listSessions())
        .map(readStoredSession)
        .filter((session): session is AssistantSession => !!session && session.thread.length > 0)
        .slice(0, MAX_SESSIONS)
        .map((session) => ({ ...session, thread: session.thread.map(settled) }))
      if (kept.length > 0) {
        takeOver(kept[0])
        sessions.value = kept
      }
    } catch (error) {
      console.error('加载 AI 会话失败:', error)
    } finally {
      loadingSessions.value = false
      loaded = true
    }
  }

  function replaceMessage(id: string, message: AssistantMessage): void {
    const index = thread.value.findIndex((item) => item.id === id)
    if (index >= 0) thread.value.splice(index, 1, message)
  }

  function appendAssistantMessage(message: AssistantMessage): void {
    thread.value.push(message)
    recordChange()
    scrollToBottom()
  }

  async function sendMessage(chipText?: string): Promise<void> {
    const text = (chipText ?? inputText.value).trim()
    if (!text || sending.value || loadingSessions.value) return
    inputText.value = ''
    thread.value.push(userMessage(text))
    const pendingId = createAssistantId()
    thread.value.push({ ...assistantTextMessage(PENDING_REPLY_TEXT, pendingId), pending: true })
    recordChange()
    scrollToBottom()
    sending.value = true
    try {
      const request = buildChatRequest(thread.value, conversationId.value, projects.value, tasks.value)
      const result = await assistantService.chatStream(request, {
        onDelta(delta) {
          provider.value = delta.provider ?? null
          if (delta.conversation_id) conversationId.value = delta.conversation_id
          const message = thread.value.find((item) => item.id === pendingId)
          if (message) message.content = delta.text || PENDING_REPLY_TEXT
          recordChange()
          scrollToBottom()
        },
      })
      provider.value = result.provider ?? null
      conversationId.value = result.conversation_id ?? null
      replaceMessage(pendingId, resultToMessage(result, pendingId))
    } catch (error) {
      const reason = errorText(error, 'AI 对话处理失败')
      ElMessage.error(reason)
      const shown = thread.value.find((item) => item.id === pendingId)?.content ?? ''
      const partial = shown !== PENDING_REPLY_TEXT ? shown.trim() : ''
      const content = partial ? `${partial}\n\n[回复中断：${reason}]` : `这次处理失败：${reason}`
      replaceMessage(pendingId, assistantTextMessage(content, pendingId))
    } finally {
      recordChange()
      scrollToBottom()
      sending.value = false
    }
  }

  async function selectSession(id: string): Promise<void> {
    if (sending.value || loadingSessions.value || id === activeSessionId.value) return
    const chosen = sessions.value.find((item) => item.id === id)
    if (!chosen) return
    await flushSessionSave(activeSessionId.value)
    takeOver(chosen)
    recordChange()
    scrollToBottom()
  }

  async function resetConversation(): Promise<void> {
    if (loadingSessions.value) return
    const reset = localMessage(RESET_TEXT, RESET_SUGGESTIONS)
    if (thread.value.every((message) => message.localOnly)) {
      conversationId.value = null
      provider.value = null
      thread.value = [reset]
      inputText.value = ''
    } else {
      await flushSessionSave(activeSessionId.value)
      takeOver({ id: createAssistantId(), conversationId: null, provider: null, thread: [reset], updatedAt: '' })
    }
    recordChange()
    scrollToBottom()
  }

  function findMessage(messageId: string): AssistantMessage | undefined {
    return thread.value.find((message) => message.id === messageId)
  }

  function merged<T extends object>(target: T | null | undefined, values: Partial<T>): T | undefined {
    if (!target) return undefined
    Object.assign(target, values)
    recordChange()
    return target
  }

  function updateTaskDraft(messageId: string, draftId: string, values: Partial<AssistantTaskDraft>) {
    return merged(findMessage(messageId)?.drafts.find((draft) => draft.draft_id === draftId), values)
  }

  function updateProjectDraft(messageId: string, values: Partial<AssistantProjectDraft>) {
    return merged(findMessage(messageId)?.projectDraft, values)
  }

  function updateReportRequest(messageId: string, values: Partial<AssistantReportRequest>) {
    return merged(findMessage(messageId)?.reportRequest, values)
  }

  return {
    inputText,
    loadingSessions,
    sending,
    conversationId,
    provider,
    activeSessionId,
    thread,
    sessions,
    canSend,
    sessionItems,
    loadSessions,
    sendMessage,
    selectSession,
    resetConversation,
    flushSessionSave,
    appendAssistantMessage,
    updateTaskDraft,
    updateProjectDraft,
    updateReportRequest,
  }
}

export type AssistantThread = ReturnType<typeof useAssistantThread>

// The single client of the assistant endpoints. The chat reply is streamed with the web view's
// own fetch and reader; the other calls go through the shared HTTP client.
import { apiClient, ApiError, getAccessToken, refreshAccessToken, signOutAndRedirect, unwrapData } from '@/core/http'
import { serviceConfig } from '@/core/serviceConfig'
import type { AssistantChatResult, AssistantReportDraft, AssistantReportItem } from '@/assistant/models'
import type { ChatRequest, WorkspaceContext } from '@/assistant/chatRequest'
import type { AssistantConfig, AssistantConfigUpdate } from '@/assistant/config'
import type { StoredMessage, StoredSession } from '@/assistant/storedForm'
import { readChatStream, type ChatStreamHandlers } from '@/assistant/streamReader'

export const STREAM_CONNECT_FAILED_TEXT = '无法连接流式会话接口，请确认后端已启动并允许跨域请求'
export const STREAM_EMPTY_TEXT = '流式响应为空'

export interface SaveSessionBody {
  conversationId: string | null
  provider: string | null
  thread: StoredMessage[]
}

export interface ReportDraftBody {
  reportType: string
  date?: string
  scope: string
  projectNames: string[]
  reportItems: AssistantReportItem[]
  context: WorkspaceContext
}

async function postStream(body: string, token: string | null): Promise<Response> {
  const headers: Record<string, string> = { 'Content-Type': 'application/json' }
  if (token) headers.Authorization = `Bearer ${token}`
  try {
    return await fetch(`${serviceConfig.API_PREFIX}/assistant/chat/stream`, { method: 'POST', headers, body })
  } catch {
    throw new Error(STREAM_CONNECT_FAILED_TEXT)
  }
}

async function failureOf(response: Response): Promise<ApiError> {
  const text = await response.text().catch(() => '')
  let message: unknown
  try {
    message = (JSON.parse(text) as { message?: unknown } | null)?.message
  } catch {
    message = undefined
  }
  if (response.status === 401) signOutAndRedirect()
  return new ApiError(typeof message === 'string' && message !== '' ? message : '请求失败', response.status)
}

export const assistantService = {
  async listSessions(): Promise<unknown[]> {
    const sessions = unwrapData<unknown[] | null>(await apiClient.get('/assistant/sessions'))
    return Array.isArray(sessions) ? sessions : []
  },

  async saveSession(id: string, body: SaveSessionBody): Promise<StoredSession> {
    return unwrapData<StoredSession>(await apiClient.put(`/assistant/sessions/${encodeURIComponent(id)}`, body))
  },

  /** One chat turn; a 401 gets one refresh and one more attempt. */
  async chatStream(request: ChatRequest, handlers: ChatStreamHandlers = {}): Promise<AssistantChatResult> {
    const body = JSON.stringify(request)
    let response = await postStream(body, getAccessToken())
    if (response.status === 401) response = await postStream(body, await refreshAccessToken())
    if (!response.ok) throw await failureOf(response)
    if (!response.body) throw new Error(STREAM_EMPTY_TEXT)
    return readChatStream(response.body, handlers)
  },

  async generateReportDraft(body: ReportDraftBody): Promise<AssistantReportDraft> {
    return unwrapData<AssistantReportDraft>(await apiClient.post('/assistant/report-draft', body))
  },

  async getAssistantConfig(): Promise<AssistantConfig> {
    return unwrapData<AssistantConfig>(await apiClient.get('/auth/me/assistant-config'))
  },

  async updateAssistantConfig(body: AssistantConfigUpdate): Promise<AssistantConfig> {
    return unwrapData<AssistantConfig>(await apiClient.put('/auth/me/assistant-config', body))
  },
}

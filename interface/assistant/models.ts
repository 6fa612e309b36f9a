// Assistant records: sessions, messages and the structured results an answer can carry, and the
// conversion of a finished chat result into a thread message.
import { reportDateValue } from '@/assistant/reportDate'

export type AssistantRole = 'user' | 'assistant'
export type DraftPriority = 'low' | 'medium' | 'high' | 'urgent'
export type DraftConfidence = 'low' | 'medium' | 'high'

export interface AssistantTaskDraft {
  draft_id: string
  title: string
  description: string
  priority: DraftPriority | string
  scope: 'personal' | 'project' | string
  project_id: string | null
  project_name: string | null
  due_date: string | null
  confidence: DraftConfidence | string
  missing_fields: string[]
  dueDateValue: Date | null
  creating: boolean
  created: boolean
  [extra: string]: unknown
}

export interface AssistantProjectDraft {
  name: string
  description: string
  amount: number
  color: string
  plan_start_date: string | null
  plan_end_date: string | null
  missing_fields: string[]
  planStartDateValue: Date | null
  planEndDateValue: Date | null
  creating: boolean
  created: boolean
  [extra: string]: unknown
}

export interface AssistantReportItem {
  type: string
  label: string
  [extra: string]: unknown
}

export interface AssistantReportRequest {
  report_type: 'daily' | 'weekly' | string
  scope: 'personal' | 'project' | 'mixed' | string
  project_names: string[]
  report_items: AssistantReportItem[]
  missing_fields: string[]
  date?: string
  date_text?: string
  needs_confirmation: boolean
  dateValue: Date | null
  generating: boolean
  generated: boolean
  [extra: string]: unknown
}

export interface AssistantProjectSummary {
  id: string
  name: string
  status: string
  summary: string
  todo_count: number
  in_progress_count: number
  done_count: number
  [extra: string]: unknown
}

export interface AssistantReportDraft {
  report_id: string
  report_type: 'daily' | 'weekly' | 'monthly' | string
  title: string
  period_label: string
  summary: string
  highlights: string[]
  risks: string[]
  next_steps: string[]
  markdown: string
  [extra: string]: unknown
}

export interface AssistantMessage {
  id: string
  role: AssistantRole
  content: string
  suggestions: string[]
  drafts: AssistantTaskDraft[]
  projectDraft: AssistantProjectDraft | null
  reportRequest: AssistantReportRequest | null
  projects: AssistantProjectSummary[]
  reportDraft: AssistantReportDraft | null
  requiresConfirmation: boolean
  localOnly?: boolean
  pending?: boolean
}

export interface AssistantSession {
  id: string
  conversationId: string | null
  provider: string | null
  thread: AssistantMessage[]
  updatedAt: string
}

/** Structured members of a chat result, as the service sends them (snake case). */
export type RawRecord = Record<string, unknown>

export interface AssistantChatResult {
  provider?: string | null
  conversation_id?: string | null
  reply?: string
  suggestions?: string[]
  drafts?: RawRecord[]
  task_drafts?: RawRecord[]
  project_draft?: RawRecord | null
  report_request?: RawRecord | null
  report_draft?: AssistantReportDraft | null
  projects?: AssistantProjectSummary[]
  requires_confirmation?: boolean
}

export interface AssistantDeltaEvent {
  provider?: string
  conversation_id?: string
  text: string
}

/** A random UUID, or time and random digits where the web view has no cryptographic source. */
export function createAssistantId(): string {
  const cryptoSource = globalThis.crypto as Crypto | undefined
  if (cryptoSource && typeof cryptoSource.randomUUID === 'function') return cryptoSource.randomUUID()
  return `${Date.now()}-${Math.random().toString(16).slice(2)}`
}

export function dateFromText(value: unknown): Date | null {
  if (typeof value !== 'string' || value.trim() === '') return null
  const date = new Date(value)
  return Number.isNaN(date.getTime()) ? null : date
}

function textList(value: unknown): string[] {
  return Array.isArray(value) ? value.map((item) => String(item)) : []
}

function textOrNull(value: unknown): string | null {
  return typeof value === 'string' && value !== '' ? value : null
}

export function toTaskDraft(raw: RawRecord): AssistantTaskDraft {
  return {
    ...raw,
    draft_id: String(raw.draft_id ?? ''),
    title: typeof raw.title === 'string' ? raw.title : '',
    description: typeof raw.description === 'string' ? raw.description : '',
    priority: typeof raw.priority === 'string' ? raw.priority : 'medium',
    scope: typeof raw.scope === 'string' ? raw.scope : 'personal',
    project_id: textOrNull(raw.project_id),
    project_name: textOrNull(raw.project_name),
    due_date: textOrNull(raw.due_date),
    confidence: typeof raw.confidence === 'string' ? raw.confidence : 'low',
    missing_fields: textList(raw.missing_fields),
    dueDateValue: dateFromText(raw.due_date),
    creating: false,
    created: false,
  }
}

export function toProjectDraft(raw: RawRecord): AssistantProjectDraft {
  const amount = typeof raw.amount === 'number' && Number.isFinite(raw.amount) ? raw.amount : 0
  return {
    ...raw,
    name: typeof raw.name === 'string' ? raw.name : '',
    description: typeof raw.description === 'string' ? raw.description : '',
    amount,
    color: typeof raw.color === 'string' && raw.color !== '' ? raw.color : '#409EFF',
    plan_start_date: textOrNull(raw.plan_start_date),
    plan_end_date: textOrNull(raw.plan_end_date),
    missing_fields: textList(raw.missing_fields),
    planStartDateValue: calendarDateFromText(raw.plan_start_date),
    planEndDateValue: calendarDateFromText(raw.plan_end_date),
    creating: false,
    created: false,
  }
}

/** A day "YYYY-MM-DD" is local midnight of that day (never shifted by the zone); other forms as they parse. */
export function calendarDateFromText(value: unknown): Date | null {
  if (typeof value !== 'string') return null
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(value.trim())
  if (!match) return dateFromText(value)
  const date = new Date(Number(match[1]), Number(match[2]) - 1, Number(match[3]))
  return date.getMonth() === Number(match[2]) - 1 ? date : null
}

export function copyReportItems(items: unknown): AssistantReportItem[] {
  if (!Array.isArray(items)) return []
  return items
    .filter((item): item is RawRecord => typeof item === 'object' && item !== null)
    .map((item) => ({ ...item, type: String(item.type ?? ''), label: String(item.label ?? '') }))
}

export function toReportRequest(raw: RawRecord, dateValue: Date | null): AssistantReportRequest {
  return {
    ...raw,
    report_type: typeof raw.report_type === 'string' ? raw.report_type : '',
    scope: typeof raw.scope === 'string' ? raw.scope : '',
    project_names: textList(raw.project_names),
    report_items: copyReportItems(raw.report_items),
    missing_fields: textList(raw.missing_fields),
    needs_confirmation: raw.needs_confirmation === true,
    dateValue,
    generating: false,
    generated: false,
  }
}

export function copyReportDraft(draft: AssistantReportDraft): AssistantReportDraft {
  return {
    ...draft,
    highlights: textList(draft.highlights),
    risks: textList(draft.risks),
    next_steps: textList(draft.next_steps),
  }
}

export function copySummaries(projects: unknown): AssistantProjectSummary[] {
  return Array.isArray(projects) ? projects.map((summary: AssistantProjectSummary) => ({ ...summary })) : []
}

export function userMessage(content: string): AssistantMessage {
  return {
    id: createAssistantId(),
    role: 'user',
    content,
    suggestions: [],
    drafts: [],
    projectDraft: null,
    reportRequest: null,
    projects: [],
    reportDraft: null,
    requiresConfirmation: false,
  }
}

/** A plain assistant message without structured results. */
export function assistantTextMessage(content: string, id = createAssistantId()): AssistantMessage {
  return { ...userMessage(content), id, role: 'assistant' }
}

/** The message a finished chat turn becomes; the pending message's id is kept. */
export function resultToMessage(result: AssistantChatResult, id: string): AssistantMessage {
  const drafts = result.drafts?.length ? result.drafts : (result.task_drafts ?? [])
  return {
    id,
    role: 'assistant',
    content: typeof result.reply === 'string' ? result.reply : '',
    suggestions: textList(result.suggestions),
    drafts: drafts.map(toTaskDraft),
    projectDraft: result.project_draft ? toProjectDraft(result.project_draft) : null,
    reportRequest: result.report_request
      ? toReportRequest(result.report_request, reportDateValue(result.report_request))
      : null,
    projects: copySummaries(result.projects),
    reportDraft: result.report_draft ? copyReportDraft(result.report_draft) : null,
    requiresConfirmation: result.requires_confirmation === true,
    pending: false,
  }
}

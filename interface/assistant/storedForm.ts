// The stored form of sessions: messages as plain JSON (date members as ISO text or null) and back.
// Every conversion copies the lists, so a stored or listed session never shares one with the live thread.
import {
  copyReportDraft,
  copyReportItems,
  copySummaries,
  dateFromText,
  type AssistantMessage,
  type AssistantProjectDraft,
  type AssistantReportRequest,
  type AssistantSession,
  type AssistantTaskDraft,
  type RawRecord,
} from '@/assistant/models'

// Date members become ISO text; a mapped type (not Omit) keeps the named members beside the index signature.
type Stored<T, K extends string> = { [P in keyof T]: P extends K ? string | null : T[P] }

export type StoredTaskDraft = Stored<AssistantTaskDraft, 'dueDateValue'>
export type StoredProjectDraft = Stored<AssistantProjectDraft, 'planStartDateValue' | 'planEndDateValue'>
export type StoredReportRequest = Stored<AssistantReportRequest, 'dateValue'>

export interface StoredMessage
  extends Omit<AssistantMessage, 'drafts' | 'projectDraft' | 'reportRequest'> {
  drafts: StoredTaskDraft[]
  projectDraft: StoredProjectDraft | null
  reportRequest: StoredReportRequest | null
}

export interface StoredSession {
  id: string
  conversationId: string | null
  provider: string | null
  thread: StoredMessage[]
  updatedAt: string
}

function isoOrNull(value: Date | null | undefined): string | null {
  return value instanceof Date && !Number.isNaN(value.getTime()) ? value.toISOString() : null
}

function isRecord(value: unknown): value is RawRecord {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

function texts(value: unknown): string[] {
  return Array.isArray(value) ? value.map((item) => String(item)) : []
}

export function toStoredMessage(message: AssistantMessage): StoredMessage {
  const { projectDraft, reportRequest } = message
  return {
    ...message,
    suggestions: [...message.suggestions],
    drafts: message.drafts.map((draft) => ({
      ...draft,
      missing_fields: [...draft.missing_fields],
      dueDateValue: isoOrNull(draft.dueDateValue),
    })),
    projectDraft: projectDraft && {
      ...projectDraft,
      missing_fields: [...projectDraft.missing_fields],
      planStartDateValue: isoOrNull(projectDraft.planStartDateValue),
      planEndDateValue: isoOrNull(projectDraft.planEndDateValue),
    },
    reportRequest: reportRequest && {
      ...reportRequest,
      project_names: [...reportRequest.project_names],
      report_items: copyReportItems(reportRequest.report_items),
      missing_fields: [...reportRequest.missing_fields],
      dateValue: isoOrNull(reportRequest.dateValue),
    },
    projects: copySummaries(message.projects),
    reportDraft: message.reportDraft && copyReportDraft(message.reportDraft),
  }
}

/** A stored message read back; null when it is not one. */
export function fromStoredMessage(raw: unknown): AssistantMessage | null {
  if (!isRecord(raw) || typeof raw.id !== 'string') return null
  if (raw.role !== 'user' && raw.role !== 'assistant') return null
  const drafts = Array.isArray(raw.drafts) ? raw.drafts.filter(isRecord) : []
  const projectDraft = isRecord(raw.projectDraft) ? raw.projectDraft : null
  const reportRequest = isRecord(raw.reportRequest) ? raw.reportRequest : null
  const message: AssistantMessage = {
    ...(raw as unknown as AssistantMessage),
    content: typeof raw.content === 'string' ? raw.content : '',
    suggestions: texts(raw.suggestions),
    drafts: drafts.map((draft) => ({
      ...(draft as unknown as AssistantTaskDraft),
      missing_fields: texts(draft.missing_fields),
      dueDateValue: dateFromText(draft.dueDateValue),
    })),
    projectDraft: projectDraft && {
      ...(projectDraft as unknown as AssistantProjectDraft),
      missing_fields: texts(projectDraft.missing_fields),
      planStartDateValue: dateFromText(projectDraft.planStartDateValue),
      planEndDateValue: dateFromText(projectDraft.planEndDateValue),
    },
    reportRequest: reportRequest && {
      ...(reportRequest as unknown as AssistantReportRequest),
      project_names: texts(reportRequest.project_names),
      report_items: copyReportItems(reportRequest.report_items),
      missing_fields: texts(reportRequest.missing_fields),
      dateValue: dateFromText(reportRequest.dateValue),
    },
    projects: copySummaries(raw.projects),
    reportDraft: isRecord(raw.reportDraft) ? copyReportDraft(raw.reportDraft as never) : null,
    requiresConfirmation: raw.requiresConfirmation === true,
  }
  return message
}

export function toStoredThread(thread: AssistantMessage[]): StoredMessage[] {
  return thread.map(toStoredMessage)
}

/** A listed session read back; null when its id or thread cannot be read. */
export function readStoredSession(raw: unknown): AssistantSession | null {
  if (!isRecord(raw) || typeof raw.id !== 'string' || !Array.isArray(raw.thread)) return null
  const thread: AssistantMessage[] = []
  for (const item of raw.thread) {
    const message = fromStoredMessage(item)
    if (!message) return null
    thread.push(message)
  }
  return {
    id: raw.id,
    conversationId: typeof raw.conversationId === 'string' ? raw.conversationId : null,
    provider: typeof raw.provider === 'string' ? raw.provider : null,
    thread,
    updatedAt: typeof raw.updatedAt === 'string' ? raw.updatedAt : '',
  }
}

/** A copy of a live session, lists included. */
export function copySession(session: AssistantSession): AssistantSession {
  return { ...session, thread: session.thread.map((message) => fromStoredMessage(toStoredMessage(message))!) }
}

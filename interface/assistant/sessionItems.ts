// Rows of the session drawer, derived from sessions and never stored.
import type { AssistantMessage, AssistantSession } from '@/assistant/models'

export const TITLE_CHARS = 22
export const PREVIEW_CHARS = 56

export interface AssistantSessionItem {
  id: string
  title: string
  preview: string
  updatedAt: string
  turnCount: number
  isEmpty: boolean
  providerLabel: string
  hasStructuredResult: boolean
}

function shortened(text: string, limit: number): string {
  const chars = Array.from(text)
  return chars.length > limit ? `${chars.slice(0, limit).join('')}...` : text
}

export function hasStructuredResult(message: AssistantMessage): boolean {
  return (
    message.drafts.length > 0 ||
    !!message.projectDraft ||
    !!message.reportRequest ||
    !!message.reportDraft ||
    message.projects.length > 0
  )
}

function providerLabel(provider: string | null, isEmpty: boolean): string {
  if (isEmpty) return '未开始'
  if (provider === 'dify') return 'Dify'
  if (provider === 'mock') return 'Mock'
  return '自动'
}

export function toSessionItem(session: AssistantSession): AssistantSessionItem {
  const { thread } = session
  const firstUser = thread.find((message) => message.role === 'user')?.content.trim() ?? ''
  const last = [...thread].reverse().find((message) => !message.localOnly && message.content.trim() !== '')
  const isEmpty = thread.every((message) => message.localOnly)
  return {
    id: session.id,
    title: firstUser ? shortened(firstUser, TITLE_CHARS) : '新会话',
    preview: last ? shortened(last.content.trim(), PREVIEW_CHARS) : '直接开始聊天',
    updatedAt: session.updatedAt,
    turnCount: thread.filter((message) => message.role === 'user').length,
    isEmpty,
    providerLabel: providerLabel(session.provider, isEmpty),
    hasStructuredResult: thread.some((message) => message.role === 'assistant' && hasStructuredResult(message)),
  }
}

/** Month, day, hour and minute of the session's time in the Chinese locale; empty when invalid. */
export function sessionTimeLabel(updatedAt: string): string {
  const date = new Date(updatedAt)
  if (Number.isNaN(date.getTime())) return ''
  return date.toLocaleString('zh-CN', {
    month: 'numeric',
    day: 'numeric',
    hour: '2-digit',
    minute: '2-digit',
    hour12: false,
  })
}

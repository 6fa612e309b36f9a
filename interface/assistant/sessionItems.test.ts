import { describe, expect, it } from 'vitest'
import { assistantTextMessage, userMessage, type AssistantSession } from '@/assistant/models'
import { toSessionItem } from '@/assistant/sessionItems'

const greeting = { ...assistantTextMessage('欢迎'), localOnly: true }

function session(thread: AssistantSession['thread'], provider: string | null = 'mock'): AssistantSession {
  return { id: 's1', conversationId: null, provider, thread, updatedAt: '2026-12-14T02:00:00.000Z' }
}

describe('toSessionItem', () => {
  it('describes an untouched session', () => {
    expect(toSessionItem(session([greeting], null))).toMatchObject({
      title: '新会话', preview: '直接开始聊天', turnCount: 0, isEmpty: true, providerLabel: '未开始', hasStructuredResult: false,
    })
  })

  it('cuts long titles and previews and counts turns', () => {
    const question = '一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十'
    const answer = { ...assistantTextMessage('答'.repeat(60)), projects: [{ id: 'p', name: 'n', status: '', summary: '', todo_count: 0, in_progress_count: 0, done_count: 0 }] }
    const item = toSessionItem(session([greeting, userMessage(`  ${question}  `), answer, userMessage('再问')]))
    expect(item.title).toBe(`${question.slice(0, 22)}...`)
    expect(item.preview).toBe('再问')
    expect(item.turnCount).toBe(2)
    expect(item.hasStructuredResult).toBe(true)
    expect(toSessionItem(session([userMessage('q'), answer])).preview).toBe(`${'答'.repeat(56)}...`)
  })

  it.each([
    ['dify', 'Dify'],
    ['mock', 'Mock'],
    [null, '自动'],
    ['other', '自动'],
  ])('labels provider %s as %s', (provider, label) => {
    expect(toSessionItem(session([userMessage('q')], provider)).providerLabel).toBe(label)
  })
})

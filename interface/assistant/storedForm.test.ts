import { describe, expect, it } from 'vitest'
import { resultToMessage, userMessage, type AssistantMessage } from '@/assistant/models'
import { fromStoredMessage, readStoredSession, toStoredMessage, toStoredThread } from '@/assistant/storedForm'

function answerWithEverything(): AssistantMessage {
  return resultToMessage(
    {
      provider: 'mock',
      reply: '好的',
      suggestions: ['再来'],
      drafts: [],
      task_drafts: [
        { draft_id: 'd1', title: '发方案', due_date: '2026-12-15T07:00:00.000Z', missing_fields: [], extra: 'kept' },
        { draft_id: 'd2', title: '整理', due_date: null, missing_fields: ['due_date'] },
      ],
      project_draft: { name: '官网', amount: 'lots', color: '', plan_start_date: '2026-12-21', plan_end_date: null },
      report_request: { report_type: 'daily', scope: 'personal', report_items: [{ type: 'a', label: 'A' }], date: '2026-12-14' },
      report_draft: null,
      projects: [],
      requires_confirmation: true,
    },
    'm1',
  )
}

describe('chat result to message', () => {
  it('falls back to task_drafts and normalises the drafts', () => {
    const message = answerWithEverything()
    expect(message.drafts.map((d) => d.draft_id)).toEqual(['d1', 'd2'])
    expect(message.drafts[0]).toMatchObject({ description: '', extra: 'kept', creating: false, created: false })
    expect(message.drafts[0].dueDateValue?.toISOString()).toBe('2026-12-15T07:00:00.000Z')
    expect(message.projectDraft).toMatchObject({ amount: 0, color: '#409EFF', description: '', missing_fields: [] })
    expect(message.projectDraft?.planStartDateValue?.getTime()).toBe(new Date(2026, 11, 21).getTime())
    expect(message.reportRequest?.dateValue?.getTime()).toBe(new Date(2026, 11, 14).getTime())
    expect(message.requiresConfirmation).toBe(true)
    expect(message.pending).toBe(false)
  })
})

describe('stored form', () => {
  it('round-trips every date and member', () => {
    const message = answerWithEverything()
    const stored = JSON.parse(JSON.stringify(toStoredMessage(message)))
    expect(stored.drafts[0].dueDateValue).toBe('2026-12-15T07:00:00.000Z')
    expect(stored.drafts[1].dueDateValue).toBeNull()
    expect(fromStoredMessage(stored)).toEqual(message)
  })

  it('stores an invalid date as null and reads blank or bad texts back as null', () => {
    const message = answerWithEverything()
    message.drafts[0].dueDateValue = new Date('nope')
    expect(toStoredMessage(message).drafts[0].dueDateValue).toBeNull()
    const stored = toStoredMessage(message)
    for (const bad of ['', '  ', 'soon', 5]) {
      const read = fromStoredMessage({ ...stored, drafts: [{ ...stored.drafts[0], dueDateValue: bad }] })
      expect(read?.drafts[0].dueDateValue).toBeNull()
    }
  })

  it('never shares a list with the live thread', () => {
    const message = answerWithEverything()
    const [stored] = toStoredThread([message])
    stored.drafts[0].missing_fields.push('x')
    stored.suggestions.push('y')
    stored.reportRequest!.report_items[0].label = 'changed'
    expect(message.drafts[0].missing_fields).toEqual([])
    expect(message.suggestions).toEqual(['再来'])
    expect(message.reportRequest!.report_items[0].label).toBe('A')
  })

  it('drops sessions it cannot read and fills missing ids with null', () => {
    const thread = toStoredThread([userMessage('你好')])
    expect(readStoredSession({ id: 's1', thread, updatedAt: 't' })).toMatchObject({
      id: 's1', conversationId: null, provider: null,
    })
    for (const bad of [null, { id: 1, thread }, { id: 's', thread: 'x' }, { id: 's', thread: [{ role: 'user' }] }]) {
      expect(readStoredSession(bad)).toBeNull()
    }
  })
})

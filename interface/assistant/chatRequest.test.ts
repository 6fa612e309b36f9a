import { describe, expect, it } from 'vitest'
import { buildChatRequest, CONTEXT_TASK_LIMIT, CONVERSATION_WINDOW } from '@/assistant/chatRequest'
import { assistantTextMessage, userMessage, type AssistantMessage } from '@/assistant/models'
import type { Project } from '@/projects/models'
import type { Task } from '@/tasks/models'

const project: Project = {
  id: 'p1',
  name: '官网改版',
  color: '#409EFF',
  status: 'active',
  description: '',
  created_at: '2026-01-01T00:00:00.000Z',
  updated_at: '2026-01-02T00:00:00.000Z',
}

function task(index: number): Task {
  const minute = String(index % 60).padStart(2, '0')
  const hour = String(Math.floor(index / 60)).padStart(2, '0')
  return {
    id: `t${index}`,
    title: `任务 ${index}`,
    status: 'todo',
    priority: 'medium',
    description: '',
    created_at: '2026-01-01T00:00:00.000Z',
    updated_at: `2026-01-01T${hour}:${minute}:00.000Z`,
  }
}

function thread(count: number): AssistantMessage[] {
  const messages: AssistantMessage[] = [{ ...assistantTextMessage('greeting'), localOnly: true }]
  for (let i = 0; i < count; i++) messages.push(i % 2 ? assistantTextMessage(`a${i}`) : userMessage(`u${i}`))
  messages.push({ ...assistantTextMessage('...'), pending: true })
  return messages
}

describe('buildChatRequest', () => {
  it.each([
    [3, ['u0', 'a1', 'u2']],
    [20, ['u8', 'a9', 'u10', 'a11', 'u12', 'a13', 'u14', 'a15', 'u16', 'a17', 'u18', 'a19']],
  ])('sends the last real messages of a thread of %i, never local-only or pending ones', (count, contents) => {
    const request = buildChatRequest(thread(count), null, [], [])
    expect(request.messages.map((m) => m.content)).toEqual(contents)
    expect(request.messages.length).toBeLessThanOrEqual(CONVERSATION_WINDOW)
    expect(Object.keys(request.messages[0])).toEqual(['role', 'content'])
    expect('conversationId' in request).toBe(false)
    expect('provider' in request).toBe(false)
  })

  it('keeps the 120 most recently updated tasks, newest first, with empty members as null', () => {
    const tasks = Array.from({ length: 150 }, (_, i) => task(i))
    const { context, projectHints, conversationId } = buildChatRequest([], 'c-1', [project], tasks)
    expect(context.tasks).toHaveLength(CONTEXT_TASK_LIMIT)
    expect(context.tasks[0].id).toBe('t149')
    expect(context.tasks.at(-1)!.id).toBe('t30')
    expect(context.tasks[0].description).toBeNull()
    expect(context.tasks[0].due_date).toBeNull()
    expect(projectHints).toEqual([{ id: 'p1', name: '官网改版', color: '#409EFF' }])
    expect(context.projects[0]).toEqual({
      id: 'p1', name: '官网改版', color: '#409EFF', description: null, status: 'active', updated_at: '2026-01-02T00:00:00.000Z',
    })
    expect(conversationId).toBe('c-1')
    expect(tasks[0].id).toBe('t0')
  })
})

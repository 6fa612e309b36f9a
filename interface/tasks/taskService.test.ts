import { beforeEach, describe, expect, it, vi } from 'vitest'

const client = vi.hoisted(() => ({ get: vi.fn(), post: vi.fn(), put: vi.fn(), delete: vi.fn() }))
vi.mock('@/core/http', () => ({
  apiClient: client,
  unwrapData: (response: { data: { data: unknown } }) => response.data.data,
}))

import { taskService } from './taskService'
import { createBodyFromForm, updatePatchFromForm } from './taskBodies'
import type { TaskCreateForm } from './models'

const envelope = (data: unknown) => ({ data: { data, message: 'ok', code: 0 } })

beforeEach(() => {
  for (const fn of Object.values(client)) fn.mockReset()
})

describe('taskService', () => {
  it('lists tasks with the query unchanged and normalises every record', async () => {
    client.get.mockResolvedValue(envelope([{ id: '1', status: 'review' }, { id: '2' }]))
    const tasks = await taskService.getTasks({ scope: 'all' })
    expect(client.get).toHaveBeenCalledWith('/tasks', { params: { scope: 'all' } })
    expect(tasks.map((task) => task.status)).toEqual(['in_progress', 'todo'])
  })

  it('reads board data for one project', async () => {
    client.get.mockResolvedValue(envelope({ review: [{ id: 'r', status: 'review' }] }))
    const board = await taskService.getBoardData('p 1')
    expect(client.get).toHaveBeenCalledWith('/tasks/board', { params: { projectId: 'p 1' } })
    expect(board).toEqual({ todo: [], in_progress: [{ id: 'r', status: 'in_progress' }], done: [] })
  })

  it('sends a cleared due date as null, not as a missing key', async () => {
    client.put.mockResolvedValue(envelope({ id: 't1', status: 'done' }))
    await taskService.updateTask('t1', updatePatchFromForm({
      id: 't1',
      title: '周报',
      description: '',
      status: 'done',
      priority: 'high',
      dueDate: null,
    }))
    const [path, body] = client.put.mock.calls[0]
    expect(path).toBe('/tasks/t1')
    expect(body).toHaveProperty('dueDate', null)
    expect(body).toEqual({ title: '周报', description: '', status: 'done', priority: 'high', dueDate: null })
  })

  it('keeps identifiers from changing the request path', async () => {
    client.delete.mockResolvedValue(envelope(null))
    await taskService.deleteTask('../projects/1')
    expect(client.delete).toHaveBeenCalledWith('/tasks/..%2Fprojects%2F1')
  })

  it('lets failures reach the caller', async () => {
    client.post.mockRejectedValue(new Error('网络连接失败'))
    await expect(taskService.createTask({ title: 'a', description: '', priority: 'low', status: 'todo' })).rejects.toThrow(
      '网络连接失败',
    )
  })
})

describe('createBodyFromForm', () => {
  const due = new Date(Date.UTC(2024, 4, 6, 1, 30))
  const base: TaskCreateForm = {
    scope: 'personal',
    projectId: 'p1',
    title: '写周报',
    description: '',
    priority: 'medium',
    dueDate: due,
    status: 'todo',
  }

  it.each([
    ['a personal to-do leaves the chosen project out', base, {
      title: '写周报', description: '', priority: 'medium', status: 'todo', dueDate: '2024-05-06T01:30:00.000Z',
    }],
    ['a project task carries its project', { ...base, scope: 'project' as const }, {
      title: '写周报', description: '', priority: 'medium', status: 'todo', projectId: 'p1', dueDate: '2024-05-06T01:30:00.000Z',
    }],
    ['a finished task carries the completion time', { ...base, status: 'done' as const }, {
      title: '写周报', description: '', priority: 'medium', status: 'done',
      dueDate: '2024-05-06T01:30:00.000Z', completedAt: '2024-05-06T01:30:00.000Z',
    }],
    ['no date, no missing status', { ...base, dueDate: null, status: undefined }, {
      title: '写周报', description: '', priority: 'medium', status: 'todo',
    }],
  ])('%s', (_name, form, expected) => {
    expect(createBodyFromForm(form)).toEqual(expected)
  })
})

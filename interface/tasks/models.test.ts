import { describe, expect, it } from 'vitest'
import { normalizeBoardData, normalizeTask, normalizeTaskStatus, type RawTask } from './models'

function raw(id: string, status?: string | null): RawTask {
  return { id, title: id, status, priority: 'medium', created_at: '', updated_at: '', extra_field: 7 }
}

describe('normalizeTaskStatus', () => {
  it.each([
    ['done', 'done'],
    ['in_progress', 'in_progress'],
    ['review', 'in_progress'],
    ['todo', 'todo'],
    ['archived', 'todo'],
    [undefined, 'todo'],
    [null, 'todo'],
    ['', 'todo'],
  ])('%s → %s', (value, expected) => {
    expect(normalizeTaskStatus(value)).toBe(expected)
  })
})

describe('normalizeTask', () => {
  it('replaces only the status and carries every other field along', () => {
    const source = raw('a', 'review')
    const task = normalizeTask(source)
    expect(task).toEqual({ ...source, status: 'in_progress' })
    expect(task).not.toBe(source)
    expect(source.status).toBe('review')
  })

  it('reads a record without status as todo', () => {
    const { status: _none, ...withoutStatus } = raw('b')
    expect(normalizeTask(withoutStatus as RawTask).status).toBe('todo')
  })
})

describe('normalizeBoardData', () => {
  it('appends the review list after the in-progress list, each in its own order', () => {
    const board = normalizeBoardData({
      todo: [raw('t1', 'todo')],
      in_progress: [raw('p1', 'in_progress'), raw('p2', 'in_progress')],
      review: [raw('r2', 'review'), raw('r1', 'review')],
      done: [raw('d1', 'done')],
    })
    expect(board.in_progress.map((task) => task.id)).toEqual(['p1', 'p2', 'r2', 'r1'])
    expect(board.in_progress.every((task) => task.status === 'in_progress')).toBe(true)
    expect(board.todo.map((task) => task.id)).toEqual(['t1'])
    expect(board.done.map((task) => task.id)).toEqual(['d1'])
  })

  it.each([[{}], [null], [undefined], [{ todo: null, review: [raw('r', 'review')] }]])(
    'treats missing lists as empty (%j)',
    (data) => {
      const board = normalizeBoardData(data)
      expect(board.todo).toEqual([])
      expect(board.done).toEqual([])
      expect(Array.isArray(board.in_progress)).toBe(true)
    },
  )
})

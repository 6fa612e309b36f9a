import { describe, expect, it } from 'vitest'
import type { TaskBoardData } from '@/tasks/models'
import { projectTask } from '@/tasks/testTasks'
import { placeTask } from './projectBoard'

const a = projectTask({ id: 'a', status: 'todo' })
const b = projectTask({ id: 'b', status: 'todo' })
const c = projectTask({ id: 'c', status: 'in_progress' })
const board: TaskBoardData = { todo: [a, b], in_progress: [c], done: [] }
const ids = (next: TaskBoardData) => ({
  todo: next.todo.map((task) => task.id),
  in_progress: next.in_progress.map((task) => task.id),
  done: next.done.map((task) => task.id),
})

describe('placeTask', () => {
  it.each([
    ['moves a card to the top of another column', { ...b, status: 'in_progress' as const }, { todo: ['a'], in_progress: ['b', 'c'], done: [] }],
    ['keeps the place of a card updated in its column', { ...b, title: '新标题' }, { todo: ['a', 'b'], in_progress: ['c'], done: [] }],
    ['adds a card the board did not hold', projectTask({ id: 'n', status: 'done' }), { todo: ['a', 'b'], in_progress: ['c'], done: ['n'] }],
  ])('%s', (_case, task, expected) => {
    const next = placeTask(board, task)
    expect(ids(next)).toEqual(expected)
    expect(next[task.status].find((item) => item.id === task.id)).toBe(task)
  })

  it('keeps the columns it does not change and leaves the board it was given alone', () => {
    const next = placeTask(board, { ...a, status: 'in_progress' })
    expect(next.done).toBe(board.done)
    expect(ids(board)).toEqual({ todo: ['a', 'b'], in_progress: ['c'], done: [] })
  })
})

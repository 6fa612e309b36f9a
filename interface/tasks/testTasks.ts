// Small task records for the tests of the task views.
import type { Task } from './models'

export function makeTask(overrides: Partial<Task> & Pick<Task, 'id'>): Task {
  return {
    title: `任务 ${overrides.id}`,
    description: '',
    status: 'todo',
    priority: 'medium',
    due_date: null,
    completed_at: null,
    created_at: '2024-05-01T01:00:00.000Z',
    updated_at: '2024-05-02T01:00:00.000Z',
    project_id: null,
    project_name: null,
    source_type: 'personal',
    creator_name: null,
    assignee_name: null,
    assignee_id: null,
    ...overrides,
  }
}

export function projectTask(overrides: Partial<Task> & Pick<Task, 'id'>): Task {
  return makeTask({ source_type: 'project', project_id: 'p1', project_name: '官网改版', ...overrides })
}

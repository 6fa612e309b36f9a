import { describe, expect, it } from 'vitest'
import { DEFAULT_ACCENT, PERSONAL_ACCENT } from '@/core/colors'
import {
  isPersonalTask,
  isTaskOverdue,
  priorityChipText,
  priorityLabel,
  priorityRank,
  priorityTagType,
  statusLabel,
  statusTagType,
  taskAccentColor,
  taskSourceLabel,
} from './labels'

describe('status and priority vocabularies', () => {
  it.each([
    ['todo', '待办', 'info'],
    ['in_progress', '进行中', 'primary'],
    ['review', '评审中', 'warning'],
    ['done', '已完成', 'success'],
    ['blocked', 'blocked', undefined],
    ['toString', 'toString', undefined],
  ])('status %s', (status, label, tag) => {
    expect(statusLabel(status)).toBe(label)
    expect(statusTagType(status)).toBe(tag)
  })

  it.each([
    ['low', '低', 'info', 3],
    ['medium', '中', undefined, 2],
    ['high', '高', 'warning', 1],
    ['urgent', '紧急', 'danger', 0],
    ['critical', 'critical', undefined, 99],
  ])('priority %s', (priority, label, tag, rank) => {
    expect(priorityLabel(priority)).toBe(label)
    expect(priorityTagType(priority)).toBe(tag)
    expect(priorityRank(priority)).toBe(rank)
  })

  it('writes a priority chip as its label and 优先级', () => {
    expect(priorityChipText('high')).toBe('高优先级')
  })
})

describe('task source', () => {
  it.each([
    [{ source_type: 'personal', project_id: 'p1', project_name: '官网' }, true, '日常待办'],
    [{ source_type: 'project', project_id: '', project_name: '官网' }, true, '日常待办'],
    [{ source_type: 'project', project_id: null, project_name: null }, true, '日常待办'],
    [{ source_type: 'project', project_id: 'p1', project_name: '官网' }, false, '官网'],
    [{ source_type: 'project', project_id: 'p1', project_name: null }, false, '日常待办'],
  ])('%j', (task, personal, label) => {
    expect(isPersonalTask(task)).toBe(personal)
    expect(taskSourceLabel(task)).toBe(label)
  })

  it('picks the accent from the task kind and its project', () => {
    const projects = [
      { id: 'p1', color: '#FF8800' },
      { id: 'p2', color: '' },
    ]
    expect(taskAccentColor(null, projects)).toBe(DEFAULT_ACCENT)
    expect(taskAccentColor({ source_type: 'personal', project_id: 'p1' }, projects)).toBe(PERSONAL_ACCENT)
    expect(taskAccentColor({ source_type: 'project', project_id: 'p1' }, projects)).toBe('#FF8800')
    expect(taskAccentColor({ source_type: 'project', project_id: 'p2' }, projects)).toBe(DEFAULT_ACCENT)
    expect(taskAccentColor({ source_type: 'project', project_id: 'gone' }, projects)).toBe(DEFAULT_ACCENT)
  })
})

describe('isTaskOverdue', () => {
  const now = Date.parse('2024-05-06T10:00:00.000Z')
  it.each([
    ['todo due one millisecond ago', { status: 'todo', due_date: '2024-05-06T09:59:59.999Z' }, true],
    ['todo due right now', { status: 'todo', due_date: '2024-05-06T10:00:00.000Z' }, false],
    ['in progress, long past', { status: 'in_progress', due_date: '2020-01-01T00:00:00.000Z' }, true],
    ['done, long past', { status: 'done', due_date: '2020-01-01T00:00:00.000Z' }, false],
    ['no due date', { status: 'todo', due_date: null }, false],
  ] as const)('%s', (_name, task, expected) => {
    expect(isTaskOverdue(task, now)).toBe(expected)
  })
})

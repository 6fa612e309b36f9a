import { describe, expect, it } from 'vitest'
import { countSources, filterTasks, splitByStatus, subtitleText } from './todoBoard'
import { makeTask, projectTask } from './testTasks'

const tasks = [
  makeTask({ id: 'a', title: '写周报', status: 'todo', creator_name: 'Alice' }),
  projectTask({ id: 'b', title: '首页设计', status: 'in_progress', assignee_name: '李雷' }),
  makeTask({ id: 'c', title: 'Review PR', description: 'Backend', status: 'done' }),
  projectTask({ id: 'd', title: '接口联调', status: 'todo', description: null, creator_name: 'bob' }),
  // Not marked personal, but without a project: counts as personal.
  makeTask({ id: 'e', title: '整理桌面', source_type: 'project', project_id: '', status: 'done' }),
  projectTask({ id: 'f', title: '周报汇总', status: 'todo' }),
]
const ids = (list: { id: string }[]) => list.map((task) => task.id)

describe('filterTasks', () => {
  it.each([
    ['all', '', ['a', 'b', 'c', 'd', 'e', 'f']],
    ['personal', '', ['a', 'c', 'e']],
    ['project', '', ['b', 'd', 'f']],
    ['all', '周报', ['a', 'f']],
    ['project', '周报', ['f']],
    ['all', '  REVIEW  ', ['c']],
    ['all', '李雷', ['b']],
    ['all', 'alice', ['a']],
    ['all', '官网改版', ['b', 'd', 'f']],
    // Fields are joined with single spaces, so a text across two fields matches.
    ['all', 'pr backend', ['c']],
    ['all', '   ', ['a', 'b', 'c', 'd', 'e', 'f']],
    ['all', 'null', []],
  ] as const)('filter %s, search %j', (filter, search, expected) => {
    expect(ids(filterTasks(tasks, filter, search))).toEqual(expected)
  })
})

describe('splitByStatus', () => {
  it('keeps the order the service returned', () => {
    const columns = splitByStatus(tasks)
    expect(ids(columns.todo)).toEqual(['a', 'd', 'f'])
    expect(ids(columns.in_progress)).toEqual(['b'])
    expect(ids(columns.done)).toEqual(['c', 'e'])
  })
})

describe('header figures', () => {
  it('counts sources and open tasks over everything loaded', () => {
    expect(countSources(tasks)).toEqual({ all: 6, personal: 3, project: 3, personalOpen: 1, projectOpen: 3 })
  })

  it('writes the subtitle from the filtered list', () => {
    expect(subtitleText(filterTasks(tasks, 'personal', ''))).toBe('当前显示 3 项，未完成 1 项')
    expect(subtitleText([])).toBe('当前显示 0 项，未完成 0 项')
  })
})

import { describe, expect, it } from 'vitest'
import { makeTask, projectTask } from '../tasks/testTasks'
import type { Task } from '../tasks/models'
import { LOBBY_REGIONS, recommendedRegionPath, regionToneStyle } from './lobbyRegions'
import { commanderName, computeSummary as summaryOfTally, lobbyHeroBrief, scaledShare } from './summary'
import { tallyTasks } from './taskTally'

const NOW = new Date(2024, 4, 6, 12, 0).getTime()
const MINUTE = 60_000

const computeSummary = (projectCount: number, tasks: Task[], now: number) =>
  summaryOfTally(projectCount, tallyTasks(tasks, new Date(now)))

function tasksWithStatuses(done: number, total: number): Task[] {
  return Array.from({ length: total }, (_, i) => projectTask({ id: String(i), status: i < done ? 'done' : 'todo' }))
}

describe('tallyTasks', () => {
  it('counts only tasks with a project as project tasks', () => {
    const tally = tallyTasks([
      projectTask({ id: 'project' }),
      makeTask({ id: 'personal' }),
      makeTask({ id: 'project-without-id', source_type: 'project', project_id: null }),
      makeTask({ id: 'personal-with-project', source_type: 'personal', project_id: 'p1' }),
    ])
    expect(tally.projectTasks).toBe(1)
    expect([...tally.perProject.keys()]).toEqual([projectTask({ id: 'x' }).project_id])
    expect(tally.openDailyTodos).toBe(3)
  })
})

describe('scaledShare', () => {
  it.each([
    [1, 3, 100, 33],
    [2, 3, 100, 67],
    [1, 8, 100, 13],
    [29, 200, 100, 15],
    [3, 3, 100, 100],
    [0, 5, 100, 0],
    [5, 0, 100, 0],
    [1, 4, 30, 8],
    [3, 6, 30, 15],
  ])('%i of %i scaled to %i is %i', (part, whole, scale, expected) => {
    expect(scaledShare(part, whole, scale)).toBe(expected)
  })
})

describe('computeSummary', () => {
  it.each([
    [0, 0, '0%'],
    [1, 3, '33%'],
    [2, 3, '67%'],
    [1, 8, '13%'],
    [29, 200, '15%'],
    [4, 4, '100%'],
  ])('%i done of %i gives doneRate %s', (done, total, rate) => {
    const summary = computeSummary(2, tasksWithStatuses(done, total), NOW)
    expect(summary).toMatchObject({ totalProjects: 2, taskTotal: total, doneRate: rate })
  })

  it.each([
    ['due one minute ago, in progress', { status: 'in_progress', due_date: new Date(NOW - MINUTE).toISOString() }, 1],
    ['due one minute ago, done', { status: 'done', due_date: new Date(NOW - MINUTE).toISOString() }, 0],
    ['due exactly now', { status: 'todo', due_date: new Date(NOW).toISOString() }, 0],
    ['due one millisecond later', { status: 'todo', due_date: new Date(NOW + 1).toISOString() }, 0],
    ['without due date', { status: 'todo', due_date: null }, 0],
  ] as const)('%s counts %i overdue', (_name, fields, expected) => {
    expect(computeSummary(1, [projectTask({ id: 't', ...fields })], NOW).overdueCount).toBe(expected)
  })
})

describe('commanderName', () => {
  it.each([
    [{ nickname: '小林', account: 'lin' }, '小林'],
    [{ nickname: '', account: 'lin' }, 'lin'],
    [{ nickname: null, account: null }, '指挥官'],
    [null, '指挥官'],
  ])('%j → %s', (user, name) => {
    expect(commanderName(user)).toBe(name)
  })
})

describe('lobby brief and recommendation', () => {
  it('invites to start with no projects and no project tasks', () => {
    const summary = computeSummary(0, [], NOW)
    expect(lobbyHeroBrief(summary)).toBe(
      '这里是首页大厅，只保留主场景和功能入口。先建立项目或任务，再从不同区域进入各条主线。',
    )
    expect(recommendedRegionPath(summary)).toBe('/projects')
  })

  it('reports one risk point and recommends the task board for one overdue task', () => {
    const overdue = projectTask({ id: 'late', due_date: new Date(NOW - MINUTE).toISOString() })
    const summary = computeSummary(1, [overdue], NOW)
    expect(lobbyHeroBrief(summary)).toBe(
      '大厅会把任务、项目、文档、日历和副官拆成独立区域。当前有 1 个风险点，建议先从任务区收口。',
    )
    const recommended = LOBBY_REGIONS.find((region) => region.path === recommendedRegionPath(summary))
    expect(recommended?.title).toBe('任务悬赏榜')
  })

  it('counts the project lines otherwise', () => {
    expect(lobbyHeroBrief(computeSummary(3, [], NOW))).toBe(
      '当前共有 3 条项目主线，首页保持为入口场景，你可以直接从各个区域进入对应主题。',
    )
  })
})

describe('lobby regions', () => {
  it('lists the five regions in order, each with its tone colours', () => {
    expect(LOBBY_REGIONS.map((region) => [region.path, region.title, region.tone])).toEqual([
      ['/assistant', 'AI 副官区', 'cyan'],
      ['/todos', '任务悬赏榜', 'gold'],
      ['/projects', '项目主线区', 'blue'],
      ['/documents', '资料库仓', 'green'],
      ['/board', '战术日历盘', 'violet'],
    ])
    expect(regionToneStyle('gold')).toEqual({
      '--tone-border-color': 'rgba(255, 212, 107, 0.2)',
      '--tone-pulse-color': '#ffd46b',
      '--tone-pulse-shadow': 'rgba(255, 212, 107, 0.12)',
      '--tone-icon-background': 'linear-gradient(135deg, rgba(255, 191, 71, 0.94), rgba(255, 125, 70, 0.9))',
    })
  })
})

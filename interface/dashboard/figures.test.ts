import { afterAll, describe, expect, it } from 'vitest'
import { PERSONAL_ACCENT } from '@/core/colors'
import type { Project } from '../projects/models'
import { makeTask, projectTask } from '../tasks/testTasks'
import type { Task } from '../tasks/models'
import { computeDashboardFigures } from './figures'
import { battleFeed, commandRank, overdueBarItems, progressList, reportHeroBrief } from './report'

// One small workspace, checked by hand. "Now" is Monday 6 May 2024, 12:00 local time; every
// stamp is a local time, so the figures are the same in every zone listed below.
function local(month: number, day: number, hour = 9, minute = 0, year = 2024): string {
  return new Date(year, month - 1, day, hour, minute).toISOString()
}

function project(id: string, name: string): Project {
  return { id, name, color: '#5f83ff', status: 'active', created_at: local(4, 1), updated_at: local(4, 1) }
}

function fixture(): { projects: Project[]; tasks: Task[]; now: Date } {
  const projects = [
    project('p1', '官网改版'),
    project('p2', '移动端重构与性能优化专项'),
    project('p3', '数据平台'),
    project('p4', '客服系统'),
    project('p5', '内部工具'),
  ]
  const long = 'abcdef12-3456-7890-abcd-ef1234567890'
  const t = (id: string, project_id: string, fields: Partial<Task>) => projectTask({ id, project_id, title: id, ...fields })
  const tasks = [
    t('a1', 'p1', { status: 'done', priority: 'high', due_date: local(5, 3, 10), created_at: local(5, 1), updated_at: local(5, 5), assignee_id: long }),
    t('a2', 'p1', { status: 'todo', priority: 'high', due_date: local(5, 6, 11, 59), created_at: local(5, 6, 8), updated_at: local(5, 6, 8), assignee_id: 'u2' }),
    t('b1', 'p2', { status: 'done', priority: 'medium', created_at: local(5, 6, 10, 0, 2023), updated_at: local(5, 6, 10) }),
    t('c1', 'p3', { status: 'in_progress', priority: 'low', due_date: local(5, 20), created_at: local(4, 29), updated_at: local(4, 30) }),
    t('d1', 'p4', { status: 'done', priority: 'medium', due_date: local(5, 1), created_at: local(5, 2), updated_at: local(5, 4) }),
    t('e1', 'p5', { status: 'done', priority: 'urgent', created_at: local(5, 4), updated_at: local(5, 6, 11) }),
    t('e2', 'p5', { status: 'todo', priority: 'medium', due_date: local(5, 10), created_at: local(5, 4), updated_at: local(5, 4, 10) }),
    t('e3', 'p5', { status: 'in_progress', priority: 'high', due_date: local(5, 6, 13), created_at: local(5, 5), updated_at: local(5, 5) }),
    t('e4', 'p5', { status: 'todo', priority: 'low', due_date: local(5, 5), created_at: local(4, 30), updated_at: local(4, 30, 10) }),
    t('e5', 'p5', { status: 'in_progress', priority: 'medium', created_at: local(5, 3), updated_at: local(5, 3, 12) }),
    t('f1', 'gone', { status: 'todo', priority: 'medium', created_at: local(4, 20), updated_at: local(5, 6) }),
    makeTask({ id: 'x1', status: 'todo', created_at: local(5, 6), updated_at: local(5, 6) }),
    makeTask({ id: 'x2', status: 'done', created_at: local(5, 6), updated_at: local(5, 6) }),
    makeTask({ id: 'x3', status: 'in_progress', source_type: 'project', project_id: null, created_at: local(5, 6), updated_at: local(5, 6) }),
  ]
  return { projects, tasks, now: new Date(2024, 4, 6, 12, 0) }
}

const originalZone = process.env.TZ
afterAll(() => {
  if (originalZone === undefined) delete process.env.TZ
  else process.env.TZ = originalZone
})

describe.each(['Asia/Shanghai', 'America/Los_Angeles'])('every figure of one workspace in %s', (zone) => {
  process.env.TZ = zone
  const { projects, tasks, now } = fixture()
  const figures = computeDashboardFigures(projects, tasks, now)

  it('summary, metric cards and signals', () => {
    expect(figures.summary).toEqual({ totalProjects: 5, taskTotal: 11, overdueCount: 2, doneRate: '36%' })
    expect(figures.metricCards).toEqual([
      { title: '项目任务数', value: '11', color: '#5f83ff' },
      { title: '项目待办', value: '4', color: '#f5a623' },
      { title: '进行中', value: '3', color: '#59a0ff' },
      { title: '已完成', value: '4', color: '#4fc08d' },
      { title: '日常待办', value: '2', color: PERSONAL_ACCENT },
    ])
    expect(figures.missionSignals).toEqual([
      { title: '高优先级', value: 3, tone: 'blue' },
      { title: '中优先级', value: 5, tone: 'gold' },
      { title: '低优先级', value: 2, tone: 'green' },
      { title: '无截止时间', value: 4, tone: 'cyan' },
      { title: '项目数', value: 5, tone: 'violet' },
    ])
  })

  it('ranks the projects by completion, ties in list order with their list colours', () => {
    expect(figures.progressList).toEqual([
      { name: '移动端重构与性能优化...', value: 100, color: '#5fc8ff' },
      { name: '客服系统', value: 100, color: '#ffd166' },
      { name: '官网改版', value: 50, color: '#5f83ff' },
      { name: '内部工具', value: 20, color: '#5f83ff' },
    ])
  })

  it('feeds the eight latest changes, newest first', () => {
    expect(figures.battleFeed.map((entry) => entry.id)).toEqual(['e1', 'b1', 'f1', 'a2', 'a1', 'e3', 'e2', 'd1'])
    const byId = Object.fromEntries(figures.battleFeed.map((entry) => [entry.id, entry]))
    expect(byId.a1).toEqual({
      id: 'a1',
      name: 'a1',
      project: '官网改版',
      owner: 'abcdef12',
      dueDate: '2024/5/3',
      status: '已完成',
      statusClass: 'ok',
    })
    expect(byId.a2).toMatchObject({ owner: 'u2', dueDate: '2024/5/6', status: '待办', statusClass: 'follow' })
    expect(byId.e3).toMatchObject({ status: '进行中', statusClass: 'follow' })
    expect(byId.f1).toMatchObject({ project: '未知项目', owner: '未分配', dueDate: '--' })
  })

  it('counts the three series over the seven days ending today', () => {
    expect(figures.overdueBarItems.map((item) => item.label)).toEqual(['4/30', '5/1', '5/2', '5/3', '5/4', '5/5', '5/6'])
    expect(figures.dailyCreatedData).toEqual([1, 1, 1, 1, 2, 1, 1])
    expect(figures.dailyDoneData).toEqual([0, 0, 0, 0, 1, 1, 2])
    expect(figures.workloadData).toEqual([2, 0, 0, 1, 2, 2, 4])
    expect(figures.overdueBarItems.map((item) => item.height)).toEqual([27, 12, 12, 20, 27, 27, 42])
    expect(figures.overdueBarItems[6]).toEqual({ label: '5/6', value: 4, height: 42 })
  })

  it('rating, brief and hero cards', () => {
    expect(figures.commandRank).toEqual({ label: 'C', title: '待整编' })
    expect(figures.reportHeroBrief).toBe(
      '这里保留统计、趋势和任务战报，当前整体完成率 36%，适合集中查看全局运行状态。',
    )
    expect(figures.heroStats).toEqual([
      { label: '主线项目', value: 5, note: '当前已接入大厅地图' },
      { label: '待清任务', value: 9, note: '含项目任务与日常待办' },
      { label: '本周效率', value: '36%', note: '2 个风险点待处理' },
    ])
  })
})

describe('an empty workspace', () => {
  it('draws flat bars, rank C, 0% and the no-data brief', () => {
    const figures = computeDashboardFigures([], [makeTask({ id: 'personal' })], new Date(2024, 4, 6, 12))
    expect(figures.overdueBarItems.map((item) => item.height)).toEqual([12, 12, 12, 12, 12, 12, 12])
    expect(figures.commandRank.label).toBe('C')
    expect(figures.summary.doneRate).toBe('0%')
    expect(figures.reportHeroBrief).toBe('当前还没有足够的数据，先在大厅中建立项目、任务和资料，战报模式会自动汇总。')
    expect(figures.heroStats[2].note).toBe('暂无逾期任务')
    expect(figures.progressList).toEqual([])
    expect(figures.battleFeed).toEqual([])
  })
})

describe('report figures', () => {
  it.each([
    ['85%', 0, 'S+', '超频指挥'],
    ['85%', 1, 'A', '稳定推进'],
    ['70%', 2, 'B', '可控战局'],
    ['69%', 0, 'B', '可控战局'],
    ['50%', 5, 'B', '可控战局'],
    ['49%', 0, 'C', '待整编'],
  ])('doneRate %s with %i overdue rates %s', (doneRate, overdueCount, label, title) => {
    expect(commandRank({ doneRate, overdueCount })).toEqual({ label, title })
  })

  it('scales the heat strip to the busiest day', () => {
    const labels = ['1', '2', '3', '4', '5', '6', '7']
    expect(overdueBarItems(labels, [0, 0, 3, 0, 6, 0, 0]).map((item) => item.height)).toEqual([12, 12, 27, 12, 42, 12, 12])
  })

  it('keeps projects without tasks at 0 and shows a service status it does not know as it is', () => {
    expect(progressList([project('p', '空项目')], new Map())).toEqual([{ name: '空项目', value: 0, color: '#5f83ff' }])
    const odd = projectTask({ id: 'odd', status: 'archived' as Task['status'] })
    expect(battleFeed([odd], [])[0]).toMatchObject({ status: 'archived', statusClass: 'follow' })
  })

  it('writes the brief with the rate when there are project tasks', () => {
    expect(reportHeroBrief({ taskTotal: 1, doneRate: '100%' })).toContain('当前整体完成率 100%')
  })
})

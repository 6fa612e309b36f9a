// The report's figures: metric cards, signals, project ladder, battle feed, heat strip, rating
// and hero cards. All are derived from the loaded projects and the two task sets.
import { PERSONAL_ACCENT } from '@/core/colors'
import { formatDate } from '@/core/format'
import type { Project } from '../projects/models'
import type { Task } from '../tasks/models'
import { doneRateValue, scaledShare, type DashboardSummary } from './summary'
import type { ProjectProgress, TaskTally } from './taskTally'

export interface MetricCard {
  title: string
  value: string
  color: string
}

export type SignalTone = 'blue' | 'gold' | 'green' | 'cyan' | 'violet'

export interface MissionSignal {
  title: string
  value: number
  tone: SignalTone
}

export interface ProgressItem {
  name: string
  /** Completion in whole percent. */
  value: number
  color: string
}

export type FeedStatusClass = 'ok' | 'follow'

export interface BattleFeedEntry {
  id: string
  name: string
  project: string
  owner: string
  dueDate: string
  status: string
  statusClass: FeedStatusClass
}

export interface HeatBarItem {
  label: string
  value: number
  /** Bar height in pixels. */
  height: number
}

export interface CommandRank {
  label: string
  title: string
}

export interface HeroStat {
  label: string
  value: string | number
  note: string
}

const LADDER_PALETTE = ['#5f83ff', '#5fc8ff', '#62d9a2', '#ffd166']
const LADDER_SIZE = 4
const LADDER_NAME_LIMIT = 10
const OWNER_ID_LENGTH = 8
const HEAT_SCALE = 30
const HEAT_BASE = 12
const SIGNAL_TONES: SignalTone[] = ['blue', 'gold', 'green', 'cyan', 'violet']

const FEED_STATUSES: Record<string, { status: string; statusClass: FeedStatusClass }> = {
  todo: { status: '待办', statusClass: 'follow' },
  in_progress: { status: '进行中', statusClass: 'follow' },
  done: { status: '已完成', statusClass: 'ok' },
}

export function metricCards(tally: TaskTally): MetricCard[] {
  const withStatus = (status: string) => tally.byStatus.get(status) ?? 0
  const cards: [string, number, string][] = [
    ['项目任务数', tally.projectTasks, '#5f83ff'],
    ['项目待办', withStatus('todo'), '#f5a623'],
    ['进行中', withStatus('in_progress'), '#59a0ff'],
    ['已完成', withStatus('done'), '#4fc08d'],
    ['日常待办', tally.openDailyTodos, PERSONAL_ACCENT],
  ]
  return cards.map(([title, value, color]) => ({ title, value: String(value), color }))
}

export function missionSignals(tally: TaskTally, projectCount: number): MissionSignal[] {
  const withPriority = (priority: string) => tally.byPriority.get(priority) ?? 0
  const values: [string, number][] = [
    ['高优先级', withPriority('high')],
    ['中优先级', withPriority('medium')],
    ['低优先级', withPriority('low')],
    ['无截止时间', tally.withoutDue],
    ['项目数', projectCount],
  ]
  return values.map(([title, value], index) => ({ title, value, tone: SIGNAL_TONES[index] }))
}

function shortenName(name: string): string {
  const characters = Array.from(name)
  return characters.length > LADDER_NAME_LIMIT ? `${characters.slice(0, LADDER_NAME_LIMIT).join('')}...` : name
}

/** The four projects furthest along; colours follow list positions, fixed before sorting. */
export function progressList(
  projects: readonly Project[],
  perProject: ReadonlyMap<string, ProjectProgress>,
): ProgressItem[] {
  return projects
    .map((project, index) => {
      const progress = perProject.get(project.id)
      return {
        name: shortenName(project.name),
        value: progress ? scaledShare(progress.done, progress.total, 100) : 0,
        color: LADDER_PALETTE[index % LADDER_PALETTE.length],
      }
    })
    .sort((a, b) => b.value - a.value)
    .slice(0, LADDER_SIZE)
}

function localeDate(text: string | null | undefined): string {
  const time = text ? Date.parse(text) : Number.NaN
  return Number.isNaN(time) ? '--' : formatDate(time)
}

/** The feed's entries for the most recently changed project tasks (`TaskTally.latest`). */
export function battleFeed(latest: readonly Task[], projects: readonly Project[]): BattleFeedEntry[] {
  const projectNames = new Map(projects.map((project) => [project.id, project.name]))
  return latest.map((task) => ({
    id: task.id,
    name: task.title,
    project: projectNames.get(task.project_id as string) ?? '未知项目',
    owner: task.assignee_id ? task.assignee_id.slice(0, OWNER_ID_LENGTH) : '未分配',
    dueDate: localeDate(task.due_date),
    ...(Object.hasOwn(FEED_STATUSES, task.status)
      ? FEED_STATUSES[task.status]
      : { status: task.status, statusClass: 'follow' as const }),
  }))
}

export function overdueBarItems(labels: readonly string[], workload: readonly number[]): HeatBarItem[] {
  const peak = Math.max(1, ...workload)
  return labels.map((label, index) => ({
    label,
    value: workload[index],
    height: scaledShare(workload[index], peak, HEAT_SCALE) + HEAT_BASE,
  }))
}

export function commandRank(summary: Pick<DashboardSummary, 'doneRate' | 'overdueCount'>): CommandRank {
  const rate = doneRateValue(summary)
  const overdue = summary.overdueCount
  if (rate >= 85 && overdue === 0) return { label: 'S+', title: '超频指挥' }
  if (rate >= 70 && overdue <= 1) return { label: 'A', title: '稳定推进' }
  if (rate >= 50) return { label: 'B', title: '可控战局' }
  return { label: 'C', title: '待整编' }
}

export function reportHeroBrief(summary: Pick<DashboardSummary, 'taskTotal' | 'doneRate'>): string {
  if (summary.taskTotal > 0) {
    return `这里保留统计、趋势和任务战报，当前整体完成率 ${summary.doneRate}，适合集中查看全局运行状态。`
  }
  return '当前还没有足够的数据，先在大厅中建立项目、任务和资料，战报模式会自动汇总。'
}

const OPEN_METRICS = new Set(['项目待办', '进行中', '日常待办'])

export function heroStats(summary: DashboardSummary, cards: readonly MetricCard[]): HeroStat[] {
  const openTasks = cards.reduce((sum, card) => sum + (OPEN_METRICS.has(card.title) ? Number(card.value) : 0), 0)
  return [
    { label: '主线项目', value: summary.totalProjects, note: '当前已接入大厅地图' },
    { label: '待清任务', value: openTasks, note: '含项目任务与日常待办' },
    {
      label: '本周效率',
      value: summary.doneRate,
      note: summary.overdueCount > 0 ? `${summary.overdueCount} 个风险点待处理` : '暂无逾期任务',
    },
  ]
}

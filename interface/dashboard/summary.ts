// The figures that the lobby and the report share, derived from the loaded projects and tasks.
import type { TaskTally } from './taskTally'

export interface DashboardSummary {
  totalProjects: number
  taskTotal: number
  overdueCount: number
  /** Whole percentage with "%", e.g. "33%". */
  doneRate: string
}

export interface DashboardUser {
  nickname?: string | null
  account?: string | null
}

/**
 * part ÷ whole × scale rounded to a whole number, halves up, in integer arithmetic: 29 of 200
 * is 14.5 %, which floating point computes as 14.4999… and would round down. 0 for an empty whole.
 */
export function scaledShare(part: number, whole: number, scale: number): number {
  if (whole <= 0) return 0
  return Math.floor((2 * scale * part + whole) / (2 * whole))
}

export function computeSummary(projectCount: number, tally: TaskTally): DashboardSummary {
  return {
    totalProjects: projectCount,
    taskTotal: tally.projectTasks,
    overdueCount: tally.overdue,
    doneRate: `${scaledShare(tally.byStatus.get('done') ?? 0, tally.projectTasks, 100)}%`,
  }
}

/** The whole number in a `doneRate` text. */
export function doneRateValue(summary: Pick<DashboardSummary, 'doneRate'>): number {
  return Number.parseInt(summary.doneRate, 10) || 0
}

export function commanderName(user: DashboardUser | null | undefined): string {
  return user?.nickname || user?.account || '指挥官'
}

export function lobbyHeroBrief(summary: DashboardSummary): string {
  if (summary.taskTotal === 0 && summary.totalProjects === 0) {
    return '这里是首页大厅，只保留主场景和功能入口。先建立项目或任务，再从不同区域进入各条主线。'
  }
  if (summary.overdueCount > 0) {
    return `大厅会把任务、项目、文档、日历和副官拆成独立区域。当前有 ${summary.overdueCount} 个风险点，建议先从任务区收口。`
  }
  return `当前共有 ${summary.totalProjects} 条项目主线，首页保持为入口场景，你可以直接从各个区域进入对应主题。`
}

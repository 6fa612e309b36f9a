// Every figure of the lobby and the report from one load, computed in one pass of derivations.
import type { Project } from '../projects/models'
import type { Task } from '../tasks/models'
import {
  battleFeed,
  commandRank,
  heroStats,
  metricCards,
  missionSignals,
  overdueBarItems,
  progressList,
  reportHeroBrief,
  type BattleFeedEntry,
  type CommandRank,
  type HeatBarItem,
  type HeroStat,
  type MetricCard,
  type MissionSignal,
  type ProgressItem,
} from './report'
import { countByDay, sevenDayAxis } from './sevenDays'
import { computeSummary, splitTaskSets, type DashboardSummary } from './summary'

export interface DashboardFigures {
  summary: DashboardSummary
  metricCards: MetricCard[]
  missionSignals: MissionSignal[]
  progressList: ProgressItem[]
  battleFeed: BattleFeedEntry[]
  dailyCreatedData: number[]
  dailyDoneData: number[]
  workloadData: number[]
  overdueBarItems: HeatBarItem[]
  commandRank: CommandRank
  reportHeroBrief: string
  heroStats: HeroStat[]
}

export function computeDashboardFigures(
  projects: readonly Project[],
  tasks: readonly Task[],
  now: Date = new Date(),
): DashboardFigures {
  const sets = splitTaskSets(tasks)
  const { projectTasks } = sets
  const summary = computeSummary(projects.length, projectTasks, now.getTime())
  const cards = metricCards(sets)
  const axis = sevenDayAxis(now)
  const workloadData = countByDay(axis, projectTasks, (task) => task.updated_at)
  const doneTasks = projectTasks.filter((task) => task.status === 'done')
  return {
    summary,
    metricCards: cards,
    missionSignals: missionSignals(projectTasks, projects.length),
    progressList: progressList(projects, projectTasks),
    battleFeed: battleFeed(projectTasks, projects),
    dailyCreatedData: countByDay(axis, projectTasks, (task) => task.created_at),
    dailyDoneData: countByDay(axis, doneTasks, (task) => task.updated_at),
    workloadData,
    overdueBarItems: overdueBarItems(axis.labels, workloadData),
    commandRank: commandRank(summary),
    reportHeroBrief: reportHeroBrief(summary),
    heroStats: heroStats(summary, cards),
  }
}

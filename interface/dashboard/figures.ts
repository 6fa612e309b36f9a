// Every figure of the lobby and the report from one load, built on one pass over the tasks.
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
import { computeSummary, type DashboardSummary } from './summary'
import { tallyTasks } from './taskTally'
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
  const tally = tallyTasks(tasks, now)
  const summary = computeSummary(projects.length, tally)
  const cards = metricCards(tally)
  return {
    summary,
    metricCards: cards,
    missionSignals: missionSignals(tally, projects.length),
    progressList: progressList(projects, tally.perProject),
    battleFeed: battleFeed(tally.latest, projects),
    dailyCreatedData: tally.created,
    dailyDoneData: tally.done,
    workloadData: tally.workload,
    overdueBarItems: overdueBarItems(tally.axis.labels, tally.workload),
    commandRank: commandRank(summary),
    reportHeroBrief: reportHeroBrief(summary),
    heroStats: heroStats(summary, cards),
  }
}

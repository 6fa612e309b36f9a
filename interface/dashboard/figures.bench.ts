// Every dashboard figure from one load of 5,000 tasks over 200 projects. The target is one
// frame (16 ms). Run with `npx vitest bench --run dashboard/figures.bench.ts`; the report's
// first paint and the charts are measured in Chromium by e2e/bench/dashboard-calendar.mjs.
import { bench, describe } from 'vitest'
import type { Project } from '../projects/models'
import type { Task, TaskStatus } from '../tasks/models'
import { makeTask, projectTask } from '../tasks/testTasks'
import { computeDashboardFigures } from './figures'

const DAY = 86_400_000
const NOW = Date.now()
const STATUSES: TaskStatus[] = ['todo', 'in_progress', 'done']

const projects: Project[] = Array.from({ length: 200 }, (_, i) => ({
  id: `p${i}`,
  name: `项目 ${i} 的主线名称`,
  color: '#5f83ff',
  status: 'active',
  created_at: new Date(NOW - 90 * DAY).toISOString(),
  updated_at: new Date(NOW - 10 * DAY).toISOString(),
}))

const tasks: Task[] = Array.from({ length: 5000 }, (_, i) => {
  const fields = {
    id: `t${i}`,
    title: `任务 ${i}`,
    status: STATUSES[i % 3],
    priority: ['low', 'medium', 'high', 'urgent'][i % 4],
    due_date: i % 5 === 0 ? null : new Date(NOW + ((i % 30) - 15) * DAY).toISOString(),
    created_at: new Date(NOW - (i % 20) * DAY).toISOString(),
    updated_at: new Date(NOW - (i % 10) * DAY - (i % 7) * 3_600_000).toISOString(),
    assignee_id: i % 2 === 0 ? `user-${i}-0000-0000-0000-000000000000` : null,
  }
  return i % 4 === 0 ? makeTask(fields) : projectTask({ ...fields, project_id: `p${i % 200}` })
})

describe('dashboard figures, 5,000 tasks over 200 projects', () => {
  bench('summary and every report figure', () => {
    computeDashboardFigures(projects, tasks)
  })
})

// What the todo center shows: source filtering, search, the three columns and the header figures.
import { DEFAULT_ACCENT } from '@/core/colors'
import { isPersonalTask } from './labels'
import type { Task, TaskStatus } from './models'

export type SourceFilter = 'all' | 'personal' | 'project'

export interface TodoColumnDefinition {
  status: TaskStatus
  title: string
  caption?: string
  /** The header reads "待办 (3)" instead of showing the count in a badge. */
  countInTitle?: boolean
  emptyText: string
  accent: string
}

export const TODO_COLUMNS: readonly TodoColumnDefinition[] = [
  { status: 'todo', title: '待办', caption: '等待处理', emptyText: '当前筛选下没有待办任务', accent: '#7D8799' },
  { status: 'in_progress', title: '进行中', caption: '正在推进', emptyText: '当前筛选下没有进行中的任务', accent: DEFAULT_ACCENT },
  { status: 'done', title: '已完成', caption: '结果归档', emptyText: '当前筛选下没有已完成任务', accent: '#46A885' },
]

export const SOURCE_FILTERS: readonly { value: SourceFilter; label: string }[] = [
  { value: 'all', label: '全部' },
  { value: 'personal', label: '日常' },
  { value: 'project', label: '项目' },
]

export type TodoColumns = Record<TaskStatus, Task[]>

// Records are replaced, never changed, on reload, so each one's search text is built once.
const searchTexts = new WeakMap<Task, string>()

function searchableText(task: Task): string {
  let text = searchTexts.get(task)
  if (text === undefined) {
    text = [task.title, task.description, task.project_name, task.creator_name, task.assignee_name]
      .map((value) => value ?? '')
      .join(' ')
      .toLowerCase()
    searchTexts.set(task, text)
  }
  return text
}

export function filterTasks(tasks: readonly Task[], filter: SourceFilter, search: string): Task[] {
  const needle = search.trim().toLowerCase()
  return tasks.filter((task) => {
    if (filter === 'personal' && !isPersonalTask(task)) return false
    if (filter === 'project' && isPersonalTask(task)) return false
    return needle === '' || searchableText(task).includes(needle)
  })
}

/** Splits by status, keeping the service's order; the todo center never sorts. */
export function splitByStatus(tasks: readonly Task[]): TodoColumns {
  const columns: TodoColumns = { todo: [], in_progress: [], done: [] }
  for (const task of tasks) columns[task.status].push(task)
  return columns
}

export interface SourceCounts {
  all: number
  personal: number
  project: number
  /** Not-done tasks, for the summary chips. */
  personalOpen: number
  projectOpen: number
}

/** Figures over all loaded tasks; neither the filter nor the search applies. */
export function countSources(tasks: readonly Task[]): SourceCounts {
  const counts: SourceCounts = { all: tasks.length, personal: 0, project: 0, personalOpen: 0, projectOpen: 0 }
  for (const task of tasks) {
    const open = task.status !== 'done'
    if (isPersonalTask(task)) {
      counts.personal += 1
      if (open) counts.personalOpen += 1
    } else {
      counts.project += 1
      if (open) counts.projectOpen += 1
    }
  }
  return counts
}

export function subtitleText(filtered: readonly Task[]): string {
  const open = filtered.filter((task) => task.status !== 'done').length
  return `当前显示 ${filtered.length} 项，未完成 ${open} 项`
}

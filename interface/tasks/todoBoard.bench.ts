// Todo board with 5,000 loaded tasks: the work of one search keystroke (filter and split into
// columns). Run with `npx vitest bench --run tasks/todoBoard.bench.ts`; the target is one frame
// (16 ms). The board's render is measured in Chromium by e2e/bench/todo-board.mjs.
import { bench, describe } from 'vitest'
import type { Task, TaskStatus } from './models'
import { filterTasks, splitByStatus, type SourceFilter } from './todoBoard'
import { makeTask, projectTask } from './testTasks'

const STATUSES: TaskStatus[] = ['todo', 'in_progress', 'done']
const PEOPLE = ['李雷', '韩梅梅', 'Alice', 'Bob', '王小明']
const PROJECTS = ['官网改版', '移动端', '数据平台', '客服系统']

function makeTasks(count: number): Task[] {
  return Array.from({ length: count }, (_, i) => {
    const fields = {
      id: String(i),
      title: `任务 ${i} ${i % 7 === 0 ? '周报' : '迭代开发'}`,
      description: i % 2 === 0 ? `第 ${i} 项的说明，涉及接口联调与测试用例整理` : null,
      status: STATUSES[i % 3],
      priority: ['low', 'medium', 'high', 'urgent'][i % 4],
      due_date: new Date(Date.UTC(2024, 4, 1 + (i % 40), 9)).toISOString(),
      creator_name: PEOPLE[i % 5],
      assignee_name: i % 4 === 0 ? PEOPLE[(i + 2) % 5] : null,
    }
    return i % 3 === 0 ? makeTask(fields) : projectTask({ ...fields, project_id: `p${i % 4}`, project_name: PROJECTS[i % 4] })
  })
}

const tasks = makeTasks(5000)
const keystrokes = ['周', '周报', '周报 ', 'a', 'al', 'ali', '', '迭代']
let stroke = 0

describe('one search keystroke over 5,000 tasks', () => {
  bench('filter and split into columns', () => {
    const search = keystrokes[stroke++ % keystrokes.length]
    splitByStatus(filterTasks(tasks, 'all', search))
  })

  bench('same, with the project filter on', () => {
    const search = keystrokes[stroke++ % keystrokes.length]
    splitByStatus(filterTasks(tasks, 'project' as SourceFilter, search))
  })
})

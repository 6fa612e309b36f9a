// Project list with 500 projects: the work of one search keystroke, and the project kanban's
// share of a 2,000-task board answer (normalising the lists). Run with
// `npx vitest bench --run projects/projectList.bench.ts`; the keystroke target is one frame
// (16 ms). Render and paint are measured in Chromium by e2e/bench/projects.mjs.
import { bench, describe } from 'vitest'
import { normalizeBoardData, type RawTask } from '@/tasks/models'
import { filterProjects } from './projectForm'
import { makeProject } from './testProjects'

const projects = Array.from({ length: 500 }, (_, i) =>
  makeProject({
    id: `p${i}`,
    name: `项目 ${i} ${i % 9 === 0 ? '官网' : '平台迭代'}`,
    description: i % 2 === 0 ? `第 ${i} 个项目的说明，包含接口联调与交付验收` : null,
  }),
)
const keystrokes = ['官', '官网', '官网 ', '', '平', '平台', 'x', '']
let stroke = 0

const rawBoard = {
  todo: [] as RawTask[],
  in_progress: [] as RawTask[],
  review: [] as RawTask[],
  done: [] as RawTask[],
}
const lists = [rawBoard.todo, rawBoard.in_progress, rawBoard.review, rawBoard.done]
for (let i = 0; i < 2000; i += 1) {
  lists[i % 4].push({
    id: `t${i}`,
    title: `任务 ${i}`,
    status: ['todo', 'in_progress', 'review', 'done'][i % 4],
    priority: 'medium',
    created_at: '2024-04-01T00:00:00.000Z',
    updated_at: '2024-04-01T00:00:00.000Z',
  })
}

describe('project list, 500 projects', () => {
  bench('one search keystroke', () => {
    filterProjects(projects, keystrokes[stroke++ % keystrokes.length])
  })
})

describe('project kanban, 2,000 tasks', () => {
  bench('normalise the board answer', () => {
    normalizeBoardData(rawBoard)
  })
})

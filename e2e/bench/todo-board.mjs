// Todo board with 5,000 loaded tasks in Chromium: the cost of one search keystroke and of
// rendering the board. Prints figures; the target is one frame (16 ms) each.
// Run from e2e/: BUILD_DIR=<build tree> node bench/todo-board.mjs
import { registerAndSignIn, startStack } from '../browser/harness.mjs'

const TASK_COUNT = 5000
const STATUSES = ['todo', 'in_progress', 'review', 'done']
const PEOPLE = ['李雷', '韩梅梅', 'Alice', 'Bob', '王小明']
const PROJECTS = ['官网改版', '移动端', '数据平台', '客服系统'].map((name, i) => ({
  id: `p${i}`,
  name,
  color: ['#FF8800', '#7C3AED', '#00B894', '#4F79FF'][i],
  status: 'active',
  created_at: '2024-04-01T00:00:00.000Z',
  updated_at: '2024-04-01T00:00:00.000Z',
}))

function tasks() {
  return Array.from({ length: TASK_COUNT }, (_, i) => {
    const personal = i % 3 === 0
    return {
      id: `t${i}`,
      title: `任务 ${i} ${i % 7 === 0 ? '周报' : '迭代开发'}`,
      description: i % 2 === 0 ? `第 ${i} 项的说明，涉及接口联调与测试用例整理` : null,
      status: STATUSES[i % 4],
      priority: ['low', 'medium', 'high', 'urgent'][i % 4],
      due_date: new Date(Date.now() + ((i % 40) - 10) * 86_400_000).toISOString(),
      completed_at: null,
      created_at: '2024-04-01T00:00:00.000Z',
      updated_at: '2024-04-02T00:00:00.000Z',
      project_id: personal ? null : PROJECTS[i % 4].id,
      project_name: personal ? null : PROJECTS[i % 4].name,
      source_type: personal ? 'personal' : 'project',
      creator_name: PEOPLE[i % 5],
      assignee_name: i % 4 === 0 ? PEOPLE[(i + 2) % 5] : null,
      assignee_id: null,
    }
  })
}

function summary(name, samples) {
  const sorted = [...samples].sort((a, b) => a - b)
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]
  const mean = samples.reduce((sum, v) => sum + v, 0) / samples.length
  console.log(
    `${name.padEnd(44)} n=${String(samples.length).padStart(3)}  mean ${mean.toFixed(2)} ms  median ${at(0.5).toFixed(2)} ms  p90 ${at(0.9).toFixed(2)} ms  max ${sorted.at(-1).toFixed(2)} ms`,
  )
}

const stack = await startStack()
try {
  const page = await stack.newPage()
  await registerAndSignIn(page, stack)
  const body = (data) => ({ status: 200, contentType: 'application/json', body: JSON.stringify({ data, message: 'ok', code: 0 }) })
  const taskList = tasks()
  await page.route(`${stack.origin}/api/v1/tasks`, (route) => route.fulfill(body(taskList)))
  await page.route(`${stack.origin}/api/v1/projects`, (route) => route.fulfill(body(PROJECTS)))

  await page.goto(`${stack.origin}/todos`)
  await page.locator('.task-card').first().waitFor()

  // One keystroke: update and layout done synchronously, and the time until the next frame.
  const keystrokes = await page.evaluate(async () => {
    const input = document.querySelector('.todo-search input')
    const texts = ['周', '周报', '周报 ', '', 'a', 'al', 'ali', '', '迭', '迭代', '迭代开', '']
    const settled = [], framed = []
    for (let round = 0; round < 5; round += 1) {
      for (const text of texts) {
        const start = performance.now()
        input.value = text
        input.dispatchEvent(new Event('input', { bubbles: true }))
        await Promise.resolve()
        await Promise.resolve()
        void document.body.offsetHeight
        settled.push(performance.now() - start)
        await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)))
        framed.push(performance.now() - start)
      }
    }
    return { settled, framed }
  })
  summary('keystroke: filter, update, layout', keystrokes.settled)
  summary('keystroke: until the next frame', keystrokes.framed)

  // Re-render the whole board by switching the source filter (日常 → 全部).
  const filterSwitch = await page.evaluate(async () => {
    const [all, personal] = document.querySelectorAll('.todo-filter')
    const samples = []
    for (let round = 0; round < 20; round += 1) {
      personal.click()
      await new Promise((resolve) => setTimeout(resolve, 0))
      const start = performance.now()
      all.click()
      await Promise.resolve()
      await Promise.resolve()
      void document.body.offsetHeight
      samples.push(performance.now() - start)
    }
    return samples
  })
  summary('board render: filter switch to 全部', filterSwitch)

  // Opening the page from another one: route, fetch (answered locally), first render and layout.
  const opens = []
  for (let round = 0; round < 10; round += 1) {
    await page.getByRole('button', { name: '指挥大厅' }).click()
    await page.waitForURL(`${stack.origin}/`)
    opens.push(
      await page.evaluate(async () => {
        const start = performance.now()
        document.querySelector('.sidebar-entry[aria-label="待办中心"]').click()
        while (!document.querySelector('.task-card')) await new Promise((resolve) => setTimeout(resolve, 0))
        void document.body.offsetHeight
        return performance.now() - start
      }),
    )
  }
  summary('open /todos: route, fetch, first render', opens)
  console.log(`cards in the DOM after opening: ${await page.locator('.task-card').count()} of ${TASK_COUNT} tasks`)
} finally {
  await stack.stop()
}

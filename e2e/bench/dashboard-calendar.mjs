// Dashboard and calendar board with 5,000 tasks over 200 projects in Chromium: the report's
// first paint with its three charts, the month grid's render and one navigation step, and the
// compressed size the chart library adds to the embedded assets. Prints figures; the target
// for a render or a step is one frame (16 ms), the report's first paint (library fetched on
// first use) is printed beside the lobby's for reference.
// Run from e2e/: BUILD_DIR=<build tree> node bench/dashboard-calendar.mjs
import { readdirSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { brotliCompressSync } from 'node:zlib'
import { registerAndSignIn, startStack } from '../browser/harness.mjs'
import { summary } from './figures.mjs'

const TASK_COUNT = 5000
const PROJECT_COUNT = 200
const DAY = 86_400_000
const STATUSES = ['todo', 'in_progress', 'done']

const projects = Array.from({ length: PROJECT_COUNT }, (_, i) => ({
  id: `p${i}`,
  name: `项目 ${i} 主线`,
  color: ['#FF8800', '#7C3AED', '#00B894', '#4F79FF'][i % 4],
  status: 'active',
  created_at: '2024-04-01T00:00:00.000Z',
  updated_at: '2024-04-01T00:00:00.000Z',
}))

function tasks() {
  const now = Date.now()
  return Array.from({ length: TASK_COUNT }, (_, i) => {
    const personal = i % 4 === 0
    return {
      id: `t${i}`,
      title: `任务 ${i} 迭代开发`,
      description: null,
      status: STATUSES[i % 3],
      priority: ['low', 'medium', 'high', 'urgent'][i % 4],
      due_date: i % 9 === 0 ? null : new Date(now + ((i % 60) - 30) * DAY + (i % 24) * 3_600_000).toISOString(),
      completed_at: null,
      created_at: new Date(now - (i % 20) * DAY).toISOString(),
      updated_at: new Date(now - (i % 10) * DAY).toISOString(),
      project_id: personal ? null : `p${i % PROJECT_COUNT}`,
      project_name: personal ? null : projects[i % PROJECT_COUNT].name,
      source_type: personal ? 'personal' : 'project',
      creator_name: null,
      assignee_name: null,
      assignee_id: i % 2 ? `user-${i}-0000-0000-0000-000000000000` : null,
    }
  })
}

/**
 * Brotli size (best quality, as the host embeds them) of every file of the built interface:
 * the chart library's chunk (only the ECharts modules the report registers) and the total.
 */
function embeddedSizes(webRoot) {
  const sizes = { charts: 0, total: 0 }
  for (const entry of readdirSync(webRoot, { recursive: true, withFileTypes: true })) {
    if (!entry.isFile()) continue
    const compressed = brotliCompressSync(readFileSync(join(entry.parentPath, entry.name))).length
    if (entry.name.startsWith('chartLibraryParts')) sizes.charts += compressed
    sizes.total += compressed
  }
  return sizes
}

const stack = await startStack()
try {
  const page = await stack.newPage()
  page.on('pageerror', (error) => console.error('page error:', error.message))
  await registerAndSignIn(page, stack)
  const body = (data) => ({ status: 200, contentType: 'application/json', body: JSON.stringify({ data, message: 'ok', code: 0 }) })
  const taskList = tasks()
  const usage = { totalDocuments: 12, totalSize: 3_456_789, personalDocuments: 12, personalSize: 3_456_789, projectDocuments: 0, projectSize: 0, providers: [] }
  await page.route(`${stack.origin}/api/v1/tasks`, (route) => route.fulfill(body(taskList)))
  await page.route(`${stack.origin}/api/v1/projects`, (route) => route.fulfill(body(projects)))
  await page.route(`${stack.origin}/api/v1/auth/me/storage/usage`, (route) => route.fulfill(body(usage)))

  const openDashboard = async (mode, ready) => {
    await page.evaluate((value) => localStorage.setItem('desktop.dashboard.display-mode', value), mode)
    await page.goto(`${stack.origin}/todos`)
    await page.locator('.todo-board').waitFor()
    return page.evaluate(async (selector) => {
      const start = performance.now()
      document.querySelector('.sidebar-entry[aria-label="指挥大厅"]').click()
      while (!document.querySelector(selector)) await new Promise((resolve) => setTimeout(resolve, 0))
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)))
      return performance.now() - start
    }, ready)
  }
  // The first report opening of a run also fetches the chart library.
  const lobby = [], report = []
  for (let round = 0; round < 8; round += 1) {
    lobby.push(await openDashboard('lobby', '.region-button'))
    report.push(await openDashboard('report', '[data-chart="area"] canvas'))
  }
  summary('open "/" as lobby: fetch, figures, paint', lobby)
  summary('open "/" as report: figures, charts, paint', report, 1000)

  await page.goto(`${stack.origin}/board`)
  await page.locator('.calendar-chip').first().waitFor({ timeout: 120_000 })
  const grid = await page.evaluate(async () => {
    const [previous, next] = [...document.querySelectorAll('.calendar-toolbar > .el-button')]
    const render = [], step = []
    for (let round = 0; round < 12; round += 1) {
      const start = performance.now()
      ;(round % 2 ? previous : next).click()
      await Promise.resolve()
      await Promise.resolve()
      void document.body.offsetHeight
      step.push(performance.now() - start)
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)))
      render.push(performance.now() - start)
    }
    return { render, step }
  })
  summary('month grid: one navigation step (update, layout)', grid.step, 16)
  summary('month grid: step until the next frame', grid.render)
  console.log(`chips in the month grid: ${await page.locator('.calendar-chip').count()} of ${TASK_COUNT} tasks`)

  const sizes = embeddedSizes(join(stack.root, 'dist'))
  const kib = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`
  console.log(`embedded assets, brotli: charts ${kib(sizes.charts)} of ${kib(sizes.total)} in all (${kib(sizes.total - sizes.charts)} without them)`)
} finally {
  await stack.stop()
}

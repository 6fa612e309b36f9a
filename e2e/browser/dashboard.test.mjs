// The start page in the browser edition: the lobby with the commander's name and the figures
// of the user's data, the report with its charts drawn, the display mode kept across a reload,
// and a region button leading to its page.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { registerAndSignIn, startStack, stop, waitFor } from './harness.mjs'

after(stop)

const DAY = 86_400_000

/** Creates records through the service with the page's own session. */
async function seed(stack, page) {
  const token = await page.evaluate(() => localStorage.getItem('accessToken'))
  const post = async (path, body) => {
    const answer = await stack.api(path, { method: 'POST', headers: { Authorization: `Bearer ${token}` }, body: JSON.stringify(body) })
    assert.equal(answer.ok, true, `${path} refused: ${answer.status}`)
    return (await answer.json()).data
  }
  const site = await post('/projects', { name: '官网改版', color: '#FF8800', description: '' })
  await post('/projects', { name: '移动端', color: '#7C3AED', description: '' })
  const overdue = new Date(Date.now() - 2 * DAY).toISOString()
  const later = new Date(Date.now() + 3 * DAY).toISOString()
  await post('/tasks', { title: '首页改版', priority: 'high', status: 'todo', projectId: site.id, dueDate: overdue })
  await post('/tasks', { title: '联调接口', priority: 'medium', status: 'in_progress', projectId: site.id, dueDate: later })
  await post('/tasks', { title: '上线检查', priority: 'low', status: 'done', projectId: site.id, dueDate: later })
  await post('/tasks', { title: '写周报', priority: 'medium', status: 'todo' })
}

/** Whether any pixel of the canvas is drawn (not fully transparent). */
const canvasDrawn = (canvas) =>
  canvas.evaluate((element) => {
    const { data } = element.getContext('2d').getImageData(0, 0, element.width, element.height)
    for (let i = 3; i < data.length; i += 4) if (data[i] !== 0) return true
    return false
  })

describe('dashboard', () => {
  let stack
  let page
  let account

  before(async () => {
    stack = await startStack()
    page = await stack.newPage()
    account = await registerAndSignIn(page, stack)
    await seed(stack, page)
  })

  test('"/" opens the lobby with the commander name and the figures of the data', async () => {
    await page.goto(`${stack.origin}/`)
    await page.getByRole('heading', { name: `${account.nickname} 的指挥大厅` }).waitFor()
    await page.getByText('当前有 1 个风险点，建议先从任务区收口。').waitFor()
    const recommended = page.locator('.region-button.is-recommended')
    assert.equal(await recommended.locator('.region-button__title').textContent(), '任务悬赏榜')
    const picture = await page.locator('.lobby-scene').evaluate((element) => getComputedStyle(element).backgroundImage)
    assert.match(picture, /\.webp/)
    await page.goto(`${stack.origin}/dashboard`)
    await page.waitForURL(`${stack.origin}/`)
  })

  test('"数据战报" draws the charts and the choice survives a reload', async () => {
    await page.goto(`${stack.origin}/`)
    await page.getByRole('tab', { name: '数据战报' }).click()
    await page.getByRole('heading', { name: `${account.nickname} 的数据战报` }).waitFor()
    const metrics = await page.locator('.report-metrics__card').allTextContents()
    assert.deepEqual(metrics.map((text) => text.replace(/\s+/g, '')), ['项目任务数3', '项目待办1', '进行中1', '已完成1', '日常待办1'])
    assert.equal((await page.locator('.report-hero__cards').textContent()).replace(/\s+/g, ''), '作战评级C待整编资源仓00B')
    for (const chart of ['bar', 'line', 'area']) {
      const canvas = page.locator(`[data-chart="${chart}"] canvas`).first()
      await canvas.waitFor()
      await waitFor(() => canvasDrawn(canvas), { what: `the ${chart} chart to be drawn` })
    }
    await page.reload()
    await page.getByRole('heading', { name: `${account.nickname} 的数据战报` }).waitFor()
    assert.equal(await page.evaluate(() => localStorage.getItem('desktop.dashboard.display-mode')), 'report')
    await page.getByRole('tab', { name: '游戏大厅' }).click()
    await page.getByRole('heading', { name: `${account.nickname} 的指挥大厅` }).waitFor()
  })

  test('a region button opens its page', async () => {
    await page.evaluate(() => localStorage.setItem('desktop.dashboard.display-mode', 'lobby'))
    await page.goto(`${stack.origin}/`)
    await page.locator('.region-button', { hasText: '项目主线区' }).click()
    await page.waitForURL(`${stack.origin}/projects`)
    await page.goBack()
    await page.locator('.region-button', { hasText: '战术日历盘' }).click()
    await page.waitForURL(`${stack.origin}/board`)
  })
})

// The todo center in the browser edition: creating to-dos, dragging a card between status
// columns with real pointer events, the search kept in the address, editing and deleting.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { setTimeout as sleep } from 'node:timers/promises'
import { registerAndSignIn, startStack, stop, waitFor } from './harness.mjs'

after(stop)

const column = (page, status) => page.locator(`.todo-column__content[data-drop-status="${status}"]`)
const card = (page, title) => page.locator('.task-card', { has: page.locator('.task-card__title', { hasText: title }) })
const titlesIn = (page, status) => column(page, status).locator('.task-card__title').allTextContents()
const dialog = (page, title) => page.getByRole('dialog', { name: title })

async function toast(page, text) {
  await page.locator('.el-message', { hasText: text }).last().waitFor()
}

/** The element's box once it has stopped moving (closing dialogs and list reloads settle first). */
async function settledBox(locator) {
  let last = null
  return waitFor(async () => {
    const box = await locator.boundingBox()
    const settled = box && last && ['x', 'y', 'width', 'height'].every((key) => box[key] === last[key])
    last = box
    return settled ? box : null
  }, { interval: 150, what: 'element to stand still' })
}

/** Presses on the card, moves in small steps to the point and releases, as a hand would. */
async function dragCardTo(page, title, target) {
  const box = await settledBox(card(page, title))
  const start = { x: box.x + box.width / 2, y: box.y + box.height / 2 }
  await page.mouse.move(start.x, start.y)
  await page.mouse.down()
  await page.mouse.move(start.x + 3, start.y + 3, { steps: 2 })
  await page.mouse.move(target.x, target.y, { steps: 12 })
  await page.mouse.up()
}

async function centreOf(locator) {
  const box = await locator.boundingBox()
  return { x: box.x + box.width / 2, y: box.y + Math.min(box.height / 2, 200) }
}

describe('todo center', () => {
  let stack
  let page
  const taskWrites = []

  before(async () => {
    stack = await startStack()
    page = await stack.newPage()
    await registerAndSignIn(page, stack)
    const token = await page.evaluate(() => localStorage.getItem('accessToken'))
    const answer = await stack.api('/projects', {
      method: 'POST',
      headers: { Authorization: `Bearer ${token}` },
      body: JSON.stringify({ name: '官网改版', color: '#FF8800', description: '' }),
    })
    assert.equal(answer.status < 300, true, `project creation refused: ${answer.status}`)
    page.on('request', (request) => {
      const { pathname } = new URL(request.url())
      if (pathname.startsWith('/api/v1/tasks') && request.method() !== 'GET') {
        taskWrites.push({ method: request.method(), pathname, body: request.postData() })
      }
    })
  })

  test('a personal to-do and a project task appear in "待办" with their chips', async () => {
    await page.goto(`${stack.origin}/todos`)
    await page.getByRole('heading', { name: '待办中心' }).waitFor()
    await page.getByText('当前筛选下没有待办任务').waitFor()

    await page.getByRole('button', { name: '新建待办' }).click()
    const create = dialog(page, '新建待办')
    await create.getByPlaceholder('请输入任务标题').fill('写周报')
    await create.getByPlaceholder('请输入任务描述').fill('汇总本周进展')
    await create.getByRole('button', { name: '创建' }).click()
    await toast(page, '待办创建成功')
    await create.waitFor({ state: 'hidden' })

    await page.getByRole('button', { name: '新建待办' }).click()
    await create.getByText('项目任务').click()
    await create.getByPlaceholder('请输入任务标题').fill('首页设计')
    await create.getByRole('button', { name: '创建' }).click()
    await toast(page, '请选择所属项目')
    await create.locator('.el-select').first().click()
    await page.locator('.el-select-dropdown__item', { hasText: '官网改版' }).click()
    await create.getByRole('button', { name: '创建' }).click()
    await toast(page, '待办创建成功')
    await create.waitFor({ state: 'hidden' })

    await waitFor(async () => (await titlesIn(page, 'todo')).length === 2, { what: 'two cards in 待办' })
    assert.deepEqual((await titlesIn(page, 'todo')).sort(), ['写周报', '首页设计'])
    assert.equal(await card(page, '写周报').locator('.task-card__source').textContent(), '日常待办')
    assert.match(await card(page, '写周报').locator('.task-card__source').getAttribute('class'), /is-personal/)
    assert.equal(await card(page, '首页设计').locator('.task-card__source').textContent(), '官网改版')
    assert.match(await card(page, '首页设计').locator('.task-card__source').getAttribute('class'), /is-project/)
    assert.equal(await card(page, '首页设计').locator('.task-card__priority').textContent(), '中')
    assert.equal(await card(page, '写周报').locator('.task-card__due').textContent().then((t) => t.trim()), '今天到期')
    const chips = await page.locator('.todo-filter').allTextContents()
    assert.deepEqual(chips.map((text) => text.replace(/\s+/g, '')), ['全部2', '日常1', '项目1'])
    assert.match(await page.locator('.todo-panel__subtitle').textContent(), /当前显示 2 项，未完成 2 项/)
  })

  test('dragging a card from "待办" to "进行中" changes its status', async () => {
    taskWrites.length = 0
    await dragCardTo(page, '写周报', await centreOf(column(page, 'in_progress')))
    await toast(page, '状态已更新')
    assert.equal(taskWrites.length, 1)
    assert.equal(taskWrites[0].method, 'PUT')
    assert.deepEqual(JSON.parse(taskWrites[0].body), { status: 'in_progress' })
    assert.equal(await page.locator('.board-drag-ghost').count(), 0)
    assert.equal(await page.locator('body.board-pointer-dragging').count(), 0)

    await page.reload()
    await waitFor(async () => (await titlesIn(page, 'in_progress')).includes('写周报'), { what: 'card after reload' })
    assert.deepEqual(await titlesIn(page, 'todo'), ['首页设计'])
  })

  test('the ghost follows the pointer and a drop on its own column sends nothing', async () => {
    await page.locator('.el-message').last().waitFor({ state: 'detached', timeout: 10000 }).catch(() => {})
    taskWrites.length = 0
    const box = await settledBox(card(page, '首页设计'))
    const start = { x: box.x + 40, y: box.y + box.height / 2 }
    await page.mouse.move(start.x, start.y)
    await page.mouse.down()
    await page.mouse.move(start.x + 30, start.y + 60, { steps: 6 })
    const ghost = page.locator('.board-drag-ghost')
    await ghost.waitFor()
    assert.match(await ghost.textContent(), /首页设计.*官网改版.*中优先级/)
    const ghostBox = await ghost.boundingBox()
    assert.ok(Math.abs(ghostBox.x - (box.x + 30)) <= 2, 'ghost keeps the press offset')
    assert.ok(ghostBox.width >= 240)
    assert.match(await page.locator('.todo-column').first().getAttribute('class'), /is-hover/)
    await page.mouse.up()
    await sleep(600)
    assert.deepEqual(taskWrites, [])
    assert.equal(await page.locator('.el-message', { hasText: '状态已更新' }).count(), 0)
    assert.equal(await dialog(page, '待办详情').isVisible(), false, 'the click that ends a drag opens nothing')
  })

  test('the search follows the address both ways and replaces history', async () => {
    await page.goto(`${stack.origin}/todos?keyword=${encodeURIComponent('周报')}`)
    const search = page.getByPlaceholder('搜索标题、描述、项目、成员')
    await waitFor(async () => (await search.inputValue()) === '周报', { what: 'search box from the address' })
    await waitFor(async () => (await titlesIn(page, 'in_progress')).includes('写周报'), { what: 'matching card' })
    assert.deepEqual(await titlesIn(page, 'todo'), [])
    const historyLength = await page.evaluate(() => history.length)

    await search.fill('首页 ')
    await waitFor(() => new URL(page.url()).searchParams.get('keyword') === '首页', { what: 'trimmed keyword' })
    assert.deepEqual(await titlesIn(page, 'todo'), ['首页设计'])

    await search.fill('')
    await waitFor(() => !new URL(page.url()).searchParams.has('keyword'), { what: 'keyword removed' })
    assert.equal(new URL(page.url()).search, '')
    assert.equal(await page.evaluate(() => history.length), historyLength)
    assert.deepEqual(await titlesIn(page, 'todo'), ['首页设计'])
  })

  test('a task is edited and deleted from its detail dialog', async () => {
    await card(page, '首页设计').click()
    const detail = dialog(page, '待办详情')
    await detail.waitFor()
    assert.equal(await detail.locator('.task-detail__title').textContent(), '首页设计')
    assert.match(await detail.locator('.task-detail__header').getAttribute('style'), /linear-gradient/)
    await detail.getByRole('button', { name: '编辑' }).click()

    const edit = dialog(page, '编辑待办')
    await edit.waitFor()
    assert.equal(await edit.getByPlaceholder('请输入任务标题').inputValue(), '首页设计')
    await edit.getByPlaceholder('请输入任务标题').fill('首页改版设计')
    await edit.getByRole('button', { name: '保存' }).click()
    await toast(page, '待办更新成功')
    await waitFor(async () => (await detail.locator('.task-detail__title').textContent()) === '首页改版设计', {
      what: 'detail reopened with the saved title',
    })
    assert.deepEqual(await titlesIn(page, 'todo'), ['首页改版设计'])

    await detail.getByRole('button', { name: '删除' }).click()
    await toast(page, '待办已删除')
    await detail.waitFor({ state: 'hidden' })
    await waitFor(async () => (await titlesIn(page, 'todo')).length === 0, { what: 'card removed' })
    await page.getByText('当前筛选下没有待办任务').waitFor()
  })
})

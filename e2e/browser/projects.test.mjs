// Projects in the browser edition: creating one from the list, its kanban with a real pointer
// drag, members added by account name, a viewer refused, payment instalments, archive, delete.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync } from 'node:fs'
import { join } from 'node:path'
import { newAccount, registerAndSignIn, startStack, stop, switchAccount, waitFor } from './harness.mjs'
import { registerAccount } from '../lib/accounts.mjs'

after(stop)

// Set SCREENSHOTS=<dir> to keep a picture of each page for a look at the layout.
const screenshotDir = process.env.SCREENSHOTS
async function snapshot(page, name) {
  if (!screenshotDir) return
  mkdirSync(screenshotDir, { recursive: true })
  await page.screenshot({ path: join(screenshotDir, `${name}.png`) })
}

const column = (page, status) => page.locator(`.todo-column__content[data-drop-status="${status}"]`)
const titlesIn = (page, status) => column(page, status).locator('.task-card__title').allTextContents()
const card = (page, title) => page.locator('.task-card', { has: page.locator('.task-card__title', { hasText: title }) })
const dialog = (page, title) => page.getByRole('dialog', { name: title })
const projectCard = (page, name) => page.locator('.project-card', { has: page.locator('.project-card__name', { hasText: name }) })
const tab = (page, label) => page.getByRole('tab', { name: label })

async function toast(page, text) {
  await page.locator('.el-message', { hasText: text }).last().waitFor()
}

async function settledBox(locator) {
  let last = null
  return waitFor(async () => {
    const box = await locator.boundingBox()
    const settled = box && last && ['x', 'y', 'width', 'height'].every((key) => box[key] === last[key])
    last = box
    return settled ? box : null
  }, { interval: 150, what: 'element to stand still' })
}

async function dragTo(page, source, target) {
  // A press during the loading mask's fade-out lands on the mask, not on the card.
  await page.locator('.project-board__columns > .el-loading-mask').waitFor({ state: 'detached' })
  const box = await settledBox(source)
  const goal = await target.boundingBox()
  const start = { x: box.x + box.width / 2, y: box.y + box.height / 2 }
  await page.mouse.move(start.x, start.y)
  await page.mouse.down()
  await page.mouse.move(start.x + 3, start.y + 3, { steps: 2 })
  await page.mouse.move(goal.x + goal.width / 2, goal.y + Math.min(goal.height / 2, 200), { steps: 12 })
  await page.mouse.up()
}

async function totals(page) {
  return (await page.locator('.payments__totals span').allTextContents()).map((text) => text.trim())
}

async function addPayment(page, amount) {
  await page.getByRole('button', { name: '添加收款记录' }).click()
  const form = dialog(page, '添加收款记录')
  await form.waitFor()
  await form.locator('.el-input-number input').fill(String(amount))
  await form.locator('.el-input-number input').blur()
  await form.getByRole('button', { name: '添加' }).click()
}

describe('projects', () => {
  let stack
  let page
  let owner
  const editor = newAccount('editor')
  const viewer = newAccount('viewer')
  let projectPath

  before(async () => {
    stack = await startStack()
    page = await stack.newPage()
    owner = await registerAndSignIn(page, stack)
    await registerAccount(stack.origin, editor)
    await registerAccount(stack.origin, viewer)
  })

  test('a project is created from the list and opened', async () => {
    await page.goto(`${stack.origin}/projects`)
    await page.getByRole('heading', { name: '我的项目' }).waitFor()
    await page.getByText('暂无项目').waitFor()
    await snapshot(page, 'project-list-empty')
    await page.getByRole('button', { name: '新建项目' }).click()
    const form = dialog(page, '新建项目')
    await form.getByPlaceholder('请输入项目名称').fill('官网改版')
    await form.getByPlaceholder('请输入项目描述').fill('首页与导航重做')
    await form.locator('.el-input-number input').fill('20000')
    await snapshot(page, 'project-form')
    await form.getByRole('button', { name: '创建' }).click()
    await toast(page, '项目创建成功')
    await projectCard(page, '官网改版').waitFor()
    assert.match(await projectCard(page, '官网改版').textContent(), /¥20,000\.00/)
    await snapshot(page, 'project-list')

    await projectCard(page, '官网改版').click()
    await page.waitForURL(/\/projects\/[0-9a-f]+$/)
    projectPath = new URL(page.url()).pathname
    await page.getByRole('heading', { name: '官网改版' }).waitFor()
    await page.getByText('当前列暂无任务').first().waitFor()
  })

  test('a task is created on the kanban and dragged to "进行中"', async () => {
    await page.getByRole('button', { name: '新建任务' }).click()
    const form = dialog(page, '新建任务')
    await form.getByPlaceholder('请输入任务标题').fill('首页设计')
    await form.getByRole('button', { name: '创建' }).click()
    await toast(page, '任务创建成功')
    await waitFor(async () => (await titlesIn(page, 'todo')).includes('首页设计'), { what: 'card in 待办' })
    assert.match(await page.locator('.todo-column__title').first().textContent(), /待办 \(1\)/)

    await dragTo(page, card(page, '首页设计'), column(page, 'in_progress'))
    await toast(page, '任务状态已更新')
    await snapshot(page, 'project-kanban')
    await page.reload()
    await waitFor(async () => (await titlesIn(page, 'in_progress')).includes('首页设计'), { what: 'card after reload' })
    assert.deepEqual(await titlesIn(page, 'todo'), [])
  })

  test('a colleague is added as editor by account name and sees the project', async () => {
    await tab(page, '成员').click()
    await page.waitForURL(/tab=members/)
    await page.getByRole('button', { name: '添加成员' }).click()
    const form = dialog(page, '添加成员')
    await form.getByPlaceholder('请输入用户ID').fill(editor.account)
    await form.locator('.el-select').click()
    await page.locator('.el-select-dropdown__item', { hasText: '编辑者' }).click()
    await form.getByRole('button', { name: '添加' }).click()
    await toast(page, '成员添加成功')
    const row = page.locator('.el-table__row', { hasText: editor.nickname })
    await row.waitFor()
    assert.match(await row.textContent(), /编辑者/)
    assert.match(await page.locator('.project-members__heading').textContent(), /项目成员 \(2\)/)
    await snapshot(page, 'project-members')

    await switchAccount(page, stack, editor)
    await page.goto(`${stack.origin}/projects`)
    await projectCard(page, '官网改版').waitFor()
  })

  test('a viewer is refused an admin action and sees why', async () => {
    await switchAccount(page, stack, owner)
    const token = await page.evaluate(() => localStorage.getItem('accessToken'))
    const id = projectPath.split('/').pop()
    const added = await stack.api(`/projects/${id}/members`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${token}` },
      body: JSON.stringify({ userId: viewer.email, role: 'viewer' }),
    })
    assert.equal(added.status, 201)

    await switchAccount(page, stack, viewer)
    await page.goto(`${stack.origin}${projectPath}?tab=payments`)
    await page.getByRole('heading', { name: '收款记录' }).waitFor()
    await addPayment(page, 1000)
    await page.locator('.el-message--error').last().waitFor()
    assert.match(await page.locator('.el-message--error').last().textContent(), /所有者或管理员/)
    assert.equal(await dialog(page, '添加收款记录').isVisible(), true, 'the form stays open')
  })

  test('two instalments are added and one completed; the totals follow', async () => {
    await switchAccount(page, stack, owner)
    await page.goto(`${stack.origin}${projectPath}?tab=payments`)
    await page.getByRole('heading', { name: '收款记录' }).waitFor()
    await addPayment(page, 1000)
    await toast(page, '收款记录添加成功')
    await addPayment(page, 500.5)
    await toast(page, '收款记录添加成功')
    await waitFor(async () => (await totals(page))[0] === '总计划收款：¥1,500.50', { what: 'planned total' })
    assert.deepEqual(await totals(page), ['总计划收款：¥1,500.50', '已收款：¥0.00', '待收款：¥1,500.50'])

    const row = page.locator('.el-table__body-wrapper .el-table__row', { hasText: '¥1,000.00' })
    await row.getByRole('button', { name: '确认收款' }).click()
    const box = page.locator('.el-message-box', { hasText: '确认已收到款项 ¥1,000.00 吗？' })
    await box.getByRole('button', { name: '确认' }).click()
    await toast(page, '收款确认成功')
    await waitFor(async () => (await totals(page))[1] === '已收款：¥1,000.00', { what: 'received total' })
    assert.deepEqual(await totals(page), ['总计划收款：¥1,500.50', '已收款：¥1,000.00', '待收款：¥500.50'])
    await snapshot(page, 'project-payments')
  })

  test('the project is archived, found under "已归档" and deleted', async () => {
    await page.goto(`${stack.origin}/projects`)
    const project = projectCard(page, '官网改版')
    await project.getByRole('button', { name: '项目操作' }).click()
    await page.locator('.el-dropdown-menu__item:visible', { hasText: '归档' }).first().click()
    await toast(page, '项目已归档')
    // The toast comes with the answer; the card follows once the list has reloaded.
    await waitFor(async () => /已归档/.test(await project.locator('.project-card__status').textContent()), {
      what: 'the archived status on the card',
    })
    assert.match(await project.textContent(), /¥1,000\.00/)

    await page.locator('.el-segmented__item', { hasText: '进行中' }).click()
    await page.getByText('暂无项目').waitFor()
    await page.locator('.el-segmented__item', { hasText: '已归档' }).click()
    await project.waitFor()

    // The menu opens from the keyboard as well.
    await project.getByRole('button', { name: '项目操作' }).focus()
    await page.keyboard.press('Enter')
    await page.locator('.el-dropdown-menu__item:visible', { hasText: '删除' }).click()
    const box = page.locator('.el-message-box', { hasText: '确定要删除项目"官网改版"吗？此操作不可恢复。' })
    await box.getByRole('button', { name: '确定' }).click()
    await toast(page, '项目已删除')
    await page.getByText('暂无项目').waitFor()
  })
})

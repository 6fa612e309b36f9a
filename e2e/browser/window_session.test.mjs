// The interface at the edges of a real window and session: the smallest host window, a narrow
// board, an expired session with the way back, a sign-out in another tab, unknown addresses,
// and task cards from the keyboard. Screenshots go to SCREENSHOT_DIR when it is set.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync } from 'node:fs'
import { join } from 'node:path'
import { newAccount, registerAndSignIn, signIn, startStack, stop, waitFor } from './harness.mjs'

const SMALLEST_WINDOW = { width: 800, height: 600 }
const pathOf = (page) => new URL(page.url()).pathname

after(stop)

async function screenshot(page, name) {
  const dir = process.env.SCREENSHOT_DIR
  if (!dir) return
  mkdirSync(dir, { recursive: true })
  await page.screenshot({ path: join(dir, `${name}.png`) })
}

/** Asserts that the element lies wholly inside the viewport of `page`, unscrolled. */
async function assertInView(page, locator, what) {
  const box = await locator.boundingBox()
  const { width, height } = page.viewportSize()
  assert.ok(box, `${what} is shown`)
  assert.ok(box.y >= 0 && box.y + box.height <= height, `${what} spans ${box.y}..${box.y + box.height}, viewport ${height}`)
  assert.ok(box.x >= 0 && box.x + box.width <= width, `${what} spans ${box.x}..${box.x + box.width}, viewport ${width}`)
}

async function setTheme(page, theme) {
  await page.evaluate((value) => localStorage.setItem('theme', value), theme)
  await page.reload()
}

describe('window and session', () => {
  let stack
  let page
  let account
  let token

  const api = (path, body) =>
    stack.api(path, { method: 'POST', headers: { Authorization: `Bearer ${token}` }, body: JSON.stringify(body) }).then(async (answer) => {
      assert.ok(answer.ok, `${path} refused: ${answer.status}`)
      return (await answer.json()).data
    })

  before(async () => {
    stack = await startStack()
    page = await stack.newPage()
    account = await registerAndSignIn(page, stack, newAccount('win'))
    token = await page.evaluate(() => localStorage.getItem('accessToken'))
    const project = await api('/projects', { name: '集团官网改版与多语言内容管理平台二期建设项目', color: '#FF8800', description: '' })
    await api('/tasks', { title: '写周报', description: '汇总本周进展', priority: 'high', status: 'todo' })
    await api('/tasks', { title: '首页设计', description: '', priority: 'urgent', status: 'in_progress', projectId: project.id })
    await api('/tasks', {
      title: '很长的描述',
      description: '第一段说明。\n'.repeat(40),
      priority: 'low',
      status: 'done',
    })
  })

  test('the document speaks Chinese and names the program', async () => {
    assert.equal(await page.evaluate(() => document.documentElement.lang), 'zh-CN')
    assert.equal(await page.title(), '项目Tarnwell')
  })

  test('at 1001 px the board fits, with "已完成" in view, in both themes', async () => {
    await page.setViewportSize({ width: 1001, height: 760 })
    await page.goto(`${stack.origin}/todos`)
    await page.locator('.task-card', { hasText: '首页设计' }).waitFor()
    for (const theme of ['light', 'dark']) {
      await setTheme(page, theme)
      await page.locator('.task-card', { hasText: '首页设计' }).waitFor()
      const board = page.locator('.todo-board')
      const { scrollWidth, clientWidth } = await board.evaluate((element) => ({
        scrollWidth: element.scrollWidth,
        clientWidth: element.clientWidth,
      }))
      assert.ok(scrollWidth <= clientWidth, `the board scrolls sideways: ${scrollWidth} > ${clientWidth}`)
      await assertInView(page, page.getByRole('heading', { name: /^已完成/ }), '"已完成"')
      await screenshot(page, `board-1001-${theme}`)
    }
    await setTheme(page, 'light')
  })

  test('a long project name on a chip ends in an ellipsis', async () => {
    const chip = page.locator('.task-card', { hasText: '首页设计' }).locator('.task-card__source')
    const look = await chip.evaluate((element) => ({
      overflowing: element.scrollWidth > element.clientWidth,
      textOverflow: getComputedStyle(element).textOverflow,
      display: getComputedStyle(element).display,
      title: element.title,
    }))
    assert.equal(look.overflowing, true)
    assert.equal(look.textOverflow, 'ellipsis')
    assert.ok(!look.display.includes('flex'), `an ellipsis needs a block, not ${look.display}`)
    assert.equal(look.title, '集团官网改版与多语言内容管理平台二期建设项目')
  })

  test('at 1000 px the sidebar is narrow and offers no toggle', async () => {
    await page.setViewportSize({ width: 1000, height: 760 })
    await waitFor(async () => (await page.locator('.main-sidebar').boundingBox()).width === 78, { what: 'a 78 px sidebar' })
    assert.equal(await page.locator('.sidebar-toggle').count(), 0)
  })

  test('a task card opens, and moves, from the keyboard', async () => {
    await page.setViewportSize({ width: 1280, height: 800 })
    await page.goto(`${stack.origin}/todos`)
    const card = page.getByRole('button', { name: '写周报' })
    await card.focus()
    await page.keyboard.press('Enter')
    const detail = page.getByRole('dialog', { name: '待办详情' })
    await detail.getByRole('heading', { name: '写周报' }).waitFor()
    await detail.getByRole('combobox', { name: '任务状态' }).focus()
    await page.keyboard.press('Enter')
    await page.getByRole('option', { name: '进行中' }).click()
    await page.getByText('状态已更新').waitFor()
    await page.keyboard.press('Escape')
    await waitFor(
      async () => (await page.locator('[data-drop-status="in_progress"] .task-card__title').allTextContents()).includes('写周报'),
      { what: 'the card in "进行中"' },
    )
  })

  test('at 800 x 600 a tall task detail keeps its buttons in view', async () => {
    await page.setViewportSize(SMALLEST_WINDOW)
    await page.goto(`${stack.origin}/todos`)
    await page.locator('.task-card', { hasText: '很长的描述' }).click()
    const detail = page.getByRole('dialog', { name: '待办详情' })
    await detail.getByRole('heading', { name: '很长的描述' }).waitFor()
    for (const name of ['关闭', '编辑', '删除']) await assertInView(page, detail.getByRole('button', { name, exact: true }), `"${name}"`)
    await screenshot(page, 'detail-800x600')
    await page.keyboard.press('Escape')
  })

  test('an unknown address shows a not-found view in the frame, with a way back', async () => {
    await page.goto(`${stack.origin}/no-such-page`)
    await page.getByText('页面不存在').waitFor()
    await page.getByRole('button', { name: '指挥大厅', exact: true }).waitFor()
    await page.getByRole('button', { name: '返回指挥大厅' }).click()
    await page.waitForURL(`${stack.origin}/`)
  })

  test('a sign-out in one tab is followed by the others at once', async () => {
    const other = await stack.newPage()
    await other.goto(`${stack.origin}/notes`)
    await other.getByRole('button', { name: '便签墙' }).waitFor()
    await page.goto(`${stack.origin}/todos`)
    await page.locator('.user-menu-trigger').click()
    await page.getByRole('menuitem', { name: '退出登录' }).click()
    await page.getByRole('dialog', { name: '退出确认' }).getByRole('button', { name: '确定' }).click()
    await page.waitForURL(`${stack.origin}/login`)
    await other.waitForURL(`${stack.origin}/login`, { timeout: 5000 })
    await other.getByText('欢迎登录').waitFor()
    await other.close()
  })

  test('a refused refresh says why on the sign-in page and returns to the page after signing in', async () => {
    await signIn(page, stack, account)
    // The service no longer knows either token, as after a revocation or a long absence.
    await page.evaluate(() => {
      localStorage.setItem('accessToken', 'revoked-access')
      localStorage.setItem('refreshToken', 'revoked-refresh')
    })
    await page.goto(`${stack.origin}/notes?keyword=${encodeURIComponent('周报')}`)
    await page.locator('.auth-notice', { hasText: '登录已过期，请重新登录' }).waitFor()
    assert.equal(pathOf(page), '/login')

    await page.getByPlaceholder('账号或邮箱').fill(account.account)
    await page.getByPlaceholder('密码').fill(account.password)
    await page.getByPlaceholder('密码').press('Enter')
    await page.waitForURL(`${stack.origin}/notes?keyword=${encodeURIComponent('周报')}`)
    await page.getByRole('button', { name: '便签墙', exact: true }).waitFor()
  })

  test('at 800 x 600 the sign-in and registration forms are in view without scrolling', async () => {
    await page.setViewportSize(SMALLEST_WINDOW)
    await page.evaluate(() => localStorage.clear())
    for (const [path, fields, submit] of [
      ['/login', ['账号或邮箱', '密码'], '登录系统'],
      ['/register', ['邮箱', '账号（用于登录）', '昵称（显示名称）', '密码', '确认密码'], '创建账号'],
    ]) {
      await page.goto(`${stack.origin}${path}`)
      await page.getByRole('button', { name: submit }).waitFor()
      assert.equal(await page.evaluate(() => window.scrollY), 0)
      for (const field of fields) await assertInView(page, page.getByPlaceholder(field, { exact: true }), field)
      await assertInView(page, page.getByRole('button', { name: submit }), submit)
      await screenshot(page, `${path.slice(1)}-800x600`)
    }
  })
})

// The foundation of the browser edition: registration and sign-in, the route guard, the
// frame's sidebar, the theme, sign-out and the silent refresh of an expired access token.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { setTimeout as sleep } from 'node:timers/promises'
import { newAccount, registerAndSignIn, signIn, startStack, stop, waitFor } from './harness.mjs'

const storedKeys = (page) => page.evaluate(() => Object.keys(localStorage).sort())
const pathOf = (page) => new URL(page.url()).pathname
const activeEntry = (page) => page.locator('.sidebar-entry[aria-current="page"]').getAttribute('aria-label')

after(stop)

describe('session and frame', () => {
  let stack
  let page

  before(async () => {
    stack = await startStack()
    page = await stack.newPage()
  })

  test('a page that needs a session sends a visitor to the sign-in page', async () => {
    await page.goto(`${stack.origin}/todos`)
    await page.waitForURL(`${stack.origin}/login`)
    await page.getByText('欢迎登录').waitFor()
  })

  test('a wrong password shows the service message and keeps the form', async () => {
    await page.getByPlaceholder('账号或邮箱').fill('nobody_here')
    await page.getByPlaceholder('密码').fill('wrong-password')
    await page.getByPlaceholder('密码').press('Enter')
    await page.locator('.el-message--error').waitFor()
    assert.equal(pathOf(page), '/login')
    assert.equal(await page.getByPlaceholder('账号或邮箱').inputValue(), 'nobody_here')
  })

  test('registration enforces its rules, then signing in lands on "/" and survives a reload', async () => {
    const account = newAccount('reg')
    await page.goto(`${stack.origin}/register`)
    await page.getByPlaceholder('邮箱').fill(account.email)
    await page.getByPlaceholder('账号（用于登录）').fill('ab')
    await page.getByPlaceholder('昵称（显示名称）').fill(account.nickname)
    await page.getByPlaceholder('密码', { exact: true }).fill(account.password)
    await page.getByPlaceholder('确认密码').fill(`${account.password}x`)
    await page.getByRole('button', { name: '创建账号' }).click()
    await page.getByText('账号长度在 3 到 20 个字符').waitFor()
    await page.getByText('两次输入的密码不一致').waitFor()
    assert.equal(pathOf(page), '/register')

    await page.getByPlaceholder('账号（用于登录）').fill('has-hyphen')
    await page.getByPlaceholder('确认密码').fill(account.password)
    await page.getByRole('button', { name: '创建账号' }).click()
    await page.getByText('账号只能包含字母、数字、下划线').waitFor()

    await page.getByPlaceholder('账号（用于登录）').fill(account.account)
    await page.getByPlaceholder('确认密码').press('Enter')
    await page.getByText('注册成功，请登录').waitFor()
    await page.waitForURL(`${stack.origin}/login`)
    assert.deepEqual(await storedKeys(page), ['theme'], 'registering does not sign in')

    await signIn(page, stack, account)
    // The frame's reminder check keeps the shared popup list (empty here) beside the session.
    assert.deepEqual(await storedKeys(page), ['accessToken', 'refreshToken', 'task-reminder-popup-items', 'theme', 'user'])
    await page.locator('.user-menu-name').getByText(account.nickname).waitFor()

    await page.reload()
    await page.getByRole('button', { name: '指挥大厅' }).waitFor()
    assert.equal(pathOf(page), '/')

    await page.goto(`${stack.origin}/login`)
    await page.waitForURL(`${stack.origin}/`)
  })

  test('the sidebar highlights the entry of the current section', async () => {
    const cases = [
      ['/projects/some-project', '我的项目'],
      ['/projects', '我的项目'],
      ['/notes', '便签墙'],
      ['/board', '日历看板'],
      ['/dashboard', '指挥大厅'],
    ]
    for (const [path, label] of cases) {
      await page.goto(`${stack.origin}${path}`)
      await page.locator('.sidebar-entry[aria-current="page"]').waitFor()
      assert.equal(await activeEntry(page), label, path)
    }
    assert.equal(pathOf(page), '/', '"/dashboard" redirects to "/"')

    await page.getByRole('button', { name: '文档中心' }).click()
    await page.waitForURL(`${stack.origin}/documents`)
    assert.equal(await activeEntry(page), '文档中心')
  })

  test('the sidebar is 78 px wide in a window of 1000 px or when collapsed, 220 px otherwise', async () => {
    const widthIs = (px) =>
      page.waitForFunction((w) => document.querySelector('.main-sidebar')?.getBoundingClientRect().width === w, px)
    await page.setViewportSize({ width: 1000, height: 800 })
    await widthIs(78)
    await page.setViewportSize({ width: 1400, height: 900 })
    await widthIs(220)
    await page.locator('.sidebar-toggle').click()
    await widthIs(78)
    assert.equal(await page.locator('.sidebar-brand-text').count(), 0)
    await page.getByRole('button', { name: '待办中心' }).hover()
    await page.locator('.el-popper', { hasText: '待办中心' }).waitFor()
    await page.locator('.sidebar-toggle').click()
    await widthIs(220)
    await page.getByText('项目管理').waitFor()
  })

  test('the theme persists across reloads', async () => {
    const isDark = () => page.evaluate(() => document.documentElement.classList.contains('dark'))
    assert.equal(await isDark(), false)
    await page.locator('.header-theme').click()
    assert.equal(await isDark(), true)
    await page.reload()
    await page.locator('.main-sidebar').waitFor()
    assert.equal(await isDark(), true)
    assert.equal(await page.evaluate(() => localStorage.getItem('theme')), 'dark')
    await page.locator('.header-theme').click()
    assert.equal(await isDark(), false)
  })

  test('signing out asks first, then removes exactly the session keys and returns to "/login"', async () => {
    await page.evaluate(() => localStorage.setItem('desktop.board.calendar.mode', 'week'))
    const logouts = []
    page.on('request', (request) => request.url().endsWith('/auth/logout') && logouts.push(request))

    await page.locator('.user-menu-trigger').click()
    await page.getByRole('menuitem', { name: '退出登录' }).click()
    await page.getByText('确定要退出登录吗？').waitFor()
    await page.getByRole('button', { name: '取消' }).click()
    assert.equal(pathOf(page), '/documents')
    assert.ok((await storedKeys(page)).includes('accessToken'))

    await page.locator('.user-menu-trigger').click()
    await page.getByRole('menuitem', { name: '退出登录' }).click()
    await page.getByRole('button', { name: '确定' }).click()
    await page.waitForURL(`${stack.origin}/login`)
    await page.getByText('已退出登录').waitFor()
    assert.deepEqual(await storedKeys(page), ['desktop.board.calendar.mode', 'task-reminder-popup-items', 'theme'])
    assert.equal(logouts.length, 1)
  })
})

describe('access token expiry', () => {
  const TTL_SECONDS = 2
  let stack

  before(async () => {
    stack = await startStack({ accessTokenTtl: TTL_SECONDS })
  })

  test('an access token that expires mid-session is refreshed once, unnoticed', async () => {
    const page = await stack.newPage()
    await registerAndSignIn(page, stack)
    const firstToken = await page.evaluate(() => localStorage.getItem('accessToken'))
    const answers = []
    page.on('response', (response) => {
      const { pathname } = new URL(response.url())
      if (pathname.startsWith('/api/v1/')) answers.push(`${response.request().method()} ${pathname} ${response.status()}`)
    })

    await sleep(TTL_SECONDS * 1000 + 1000)
    await page.getByRole('button', { name: '待办中心' }).click()
    await page.waitForURL(`${stack.origin}/todos`)
    await page.waitForFunction((old) => localStorage.getItem('accessToken') !== old, firstToken)
    // Every refused request is resent once with the new token and answered.
    const unanswered = () =>
      answers.filter((answer) => answer.endsWith(' 401')).filter((refused) => !answers.includes(refused.replace(/ 401$/, ' 200')))
    await waitFor(() => answers.some((answer) => answer.endsWith(' 401')) && unanswered().length === 0, {
      what: 'every refused request to be resent and answered',
    })

    const refreshes = answers.filter((answer) => answer.startsWith('POST /api/v1/auth/refresh'))
    assert.deepEqual(refreshes, ['POST /api/v1/auth/refresh 200'])
    assert.equal(pathOf(page), '/todos')
    assert.equal(await page.locator('.el-message--error').count(), 0)
    assert.equal(await page.evaluate(() => localStorage.getItem('refreshToken') !== null), true)
  })
})

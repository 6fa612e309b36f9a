// A user's whole session in the desktop host: register, sign in, reach the todo center
// through the sidebar, create a to-do, keep the session across a restart of the host and
// sign out; and the silent refresh of an expired access token, which in the host crosses
// origins (tarnwell://localhost → the service). The interface calls the companion service
// at its build-time origin, so the service runs on that port with a fresh data directory.
import assert from 'node:assert/strict'
import { describe, test } from 'node:test'
import { setTimeout as sleep } from 'node:timers/promises'

import { newAccount, registerAccount } from '../lib/accounts.mjs'
import { ORIGIN, start, waitFor } from './harness.mjs'
import { button, input, requestsIn, SERVICE_ORIGIN, signIn, useDesktopStack } from './stack.mjs'

const toast = (text) => `//div[contains(@class,"el-message")]//p[normalize-space()="${text}"]`
const errorToast = '//div[contains(@class,"el-message--error")]'
const sidebarEntry = (label) => `//button[contains(@class,"sidebar-entry") and @aria-label="${label}"]`
// A card by its title, in the column headed `column`.
const cardIn = (column, title) =>
  `//section[contains(@class,"todo-column") and .//h3[normalize-space()="${column}"]]` +
  `//h4[contains(@class,"task-card__title") and normalize-space()="${title}"]`
const dialogButton = (dialogTitle, text) =>
  `//div[contains(@class,"el-dialog") and .//*[normalize-space()="${dialogTitle}"]]//button[normalize-space()="${text}"]`
const storedKeys = 'return Object.keys(localStorage).sort()'

describe('a user session in the desktop host', () => {
  const stack = useDesktopStack()
  const account = newAccount('desk')

  test('a new user registers, signs in and lands on "/"', async () => {
    const { desktop } = stack
    await desktop.navigate(`${ORIGIN}/register`)
    await desktop.type(input('邮箱'), account.email)
    await desktop.type(input('账号（用于登录）'), account.account)
    await desktop.type(input('昵称（显示名称）'), account.nickname)
    await desktop.type(input('密码'), account.password)
    await desktop.type(input('确认密码'), account.password)
    await desktop.click(button('创建账号'))
    await desktop.element(toast('注册成功，请登录'))
    await desktop.waitForUrl(`${ORIGIN}/login`)

    await signIn(desktop, account)
    // The frame's reminder check keeps the shared popup list (empty here) beside the session.
    assert.deepEqual(await desktop.executeScript(storedKeys), ['accessToken', 'refreshToken', 'task-reminder-popup-items', 'theme', 'user'])
  })

  test('the sidebar leads to the todo center, where a new to-do lands in "待办"', async () => {
    const { desktop } = stack
    await desktop.click(sidebarEntry('待办中心'))
    await desktop.waitForUrl(`${ORIGIN}/todos`)
    await desktop.element('//h1[normalize-space()="待办中心"]')
    await desktop.element(`${sidebarEntry('待办中心')}[@aria-current="page"]`)

    await desktop.click(button('新建待办'))
    await desktop.type(input('请输入任务标题'), '整理桌面版发布清单')
    await desktop.click(dialogButton('新建待办', '创建'))
    await desktop.element(toast('待办创建成功'))
    await desktop.element(cardIn('待办', '整理桌面版发布清单'))
  })

  test('the session survives a restart of the host', async () => {
    const firstHost = stack.desktop.hostPid()
    await stack.desktop.stop()
    stack.desktop = await start({ home: stack.home })
    const { desktop } = stack
    assert.notEqual(desktop.hostPid(), firstHost)
    await desktop.waitForUrl(`${ORIGIN}/`)
    await desktop.element(`//*[normalize-space()="${account.nickname}"]`)
    await desktop.click(sidebarEntry('待办中心'))
    await desktop.element(cardIn('待办', '整理桌面版发布清单'))
  })

  test('signing out asks first, then returns to "/login" without the session', async () => {
    const { desktop } = stack
    await desktop.click('//button[contains(@class,"user-menu-trigger")]')
    await desktop.click('//li[contains(@class,"el-dropdown-menu__item") and normalize-space()="退出登录"]')
    await desktop.element('//div[contains(@class,"el-message-box")]//*[normalize-space()="退出确认"]')
    await desktop.element('//div[contains(@class,"el-message-box")]//*[normalize-space()="确定要退出登录吗？"]')
    await desktop.click('//div[contains(@class,"el-message-box")]//button[normalize-space()="确定"]')
    await desktop.waitForUrl(`${ORIGIN}/login`)
    await desktop.element(toast('已退出登录'))
    assert.deepEqual(await desktop.executeScript(storedKeys), ['task-reminder-popup-items', 'theme'])
    // The sign-out reached the service across origins, so the tokens are revoked there too.
    assert.ok(requestsIn(stack).some((line) => line.startsWith('POST /api/v1/auth/logout 200 ')))
  })
})

describe('an access token that expires in the desktop host', () => {
  const TTL_SECONDS = 2
  const stack = useDesktopStack({ accessTokenTtl: TTL_SECONDS })

  test('is refreshed once across origins, unnoticed', async () => {
    const { desktop } = stack
    const account = newAccount('expiry')
    await registerAccount(SERVICE_ORIGIN, account)
    await signIn(desktop, account)
    const firstToken = await desktop.executeScript('return localStorage.getItem("accessToken")')

    await sleep(TTL_SECONDS * 1000 + 1000)
    await desktop.click(sidebarEntry('待办中心'))
    await desktop.element('//h1[normalize-space()="待办中心"]')
    await waitFor(
      async () => (await desktop.executeScript('return localStorage.getItem("accessToken")')) !== firstToken,
      { what: 'a new access token' },
    )
    // Each refused request is resent once and answered; a 401 the page could not read
    // across origins would have failed as a network error instead.
    const unanswered = () => {
      const lines = requestsIn(stack)
      return lines.flatMap((line, index) => {
        const request = line.match(/^(\S+ \S+) 401 /)?.[1]
        if (!request) return []
        return lines.slice(index + 1).some((later) => later.startsWith(`${request} 200 `)) ? [] : [request]
      })
    }
    await waitFor(() => requestsIn(stack).some((line) => / 401 /.test(line)) && unanswered().length === 0, {
      what: 'every refused request to be resent and answered',
    })
    const refreshes = requestsIn(stack).filter((line) => line.startsWith('POST /api/v1/auth/refresh '))
    assert.equal(refreshes.length, 1)
    assert.match(refreshes[0], / 200 /)
    assert.equal(await desktop.currentUrl(), `${ORIGIN}/todos`)
    assert.equal((await desktop.session('POST', '/elements', { using: 'xpath', value: errorToast })).length, 0)
  })
})

// A user's whole session in the desktop host: register, sign in, reach the todo center
// through the sidebar, create a to-do, keep the session across a restart of the host and
// sign out. The interface calls the companion service at its build-time origin, so the
// service runs on that port with a fresh data directory.
import assert from 'node:assert/strict'
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { after, before, describe, test } from 'node:test'

import { requirePortFree } from '../lib/net.mjs'
import { terminate } from '../lib/process.mjs'
import { startServer } from '../lib/service.mjs'
import { ORIGIN, start } from './harness.mjs'

const SERVICE_PORT = 3000

const input = (placeholder) => `//input[@placeholder="${placeholder}"]`
const button = (text) => `//button[normalize-space()="${text}"]`
const toast = (text) => `//div[contains(@class,"el-message")]//p[normalize-space()="${text}"]`
const sidebarEntry = (label) => `//button[contains(@class,"sidebar-entry") and @aria-label="${label}"]`
// A card by its title, in the column headed `column`.
const cardIn = (column, title) =>
  `//section[contains(@class,"todo-column") and .//h3[normalize-space()="${column}"]]` +
  `//h4[contains(@class,"task-card__title") and normalize-space()="${title}"]`
const dialogButton = (dialogTitle, text) =>
  `//div[contains(@class,"el-dialog") and .//*[normalize-space()="${dialogTitle}"]]//button[normalize-space()="${text}"]`
const storedKeys = 'return Object.keys(localStorage).sort()'

const account = {
  email: `desk_${process.pid}@example.cn`,
  account: `desk_${process.pid}`,
  nickname: '桌面用户',
  password: 'secret-pass-1',
}

describe('a user session in the desktop host', () => {
  let root
  let home
  let server
  let serviceLog
  let desktop

  before(async () => {
    await requirePortFree(
      SERVICE_PORT,
      `port ${SERVICE_PORT} is taken; the desktop interface calls the service there, so stop whatever listens on it`,
    )
    root = mkdtempSync(join(tmpdir(), 'tarnwell-session-'))
    home = join(root, 'home')
    mkdirSync(home)
    const dataDir = join(root, 'service')
    mkdirSync(dataDir)
    serviceLog = join(root, 'service.log')
    server = await startServer({ port: SERVICE_PORT, dataDir, logFile: serviceLog })
    desktop = await start({ home })
  })

  after(async () => {
    await desktop?.stop()
    await terminate(server)
    if (root) rmSync(root, { recursive: true, force: true })
  })

  test('a new user registers, signs in and lands on "/"', async () => {
    await desktop.navigate(`${ORIGIN}/register`)
    await desktop.type(input('邮箱'), account.email)
    await desktop.type(input('账号（用于登录）'), account.account)
    await desktop.type(input('昵称（显示名称）'), account.nickname)
    await desktop.type(input('密码'), account.password)
    await desktop.type(input('确认密码'), account.password)
    await desktop.click(button('创建账号'))
    await desktop.element(toast('注册成功，请登录'))
    await desktop.waitForUrl(`${ORIGIN}/login`)

    await desktop.type(input('账号或邮箱'), account.account)
    await desktop.type(input('密码'), account.password)
    await desktop.click(button('登录系统'))
    await desktop.waitForUrl(`${ORIGIN}/`)
    await desktop.element(`//*[normalize-space()="${account.nickname}"]`)
    assert.deepEqual(await desktop.executeScript(storedKeys), ['accessToken', 'refreshToken', 'theme', 'user'])
  })

  test('the sidebar leads to the todo center, where a new to-do lands in "待办"', async () => {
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
    const firstHost = desktop.hostPid()
    await desktop.stop()
    desktop = await start({ home })
    assert.notEqual(desktop.hostPid(), firstHost)
    await desktop.waitForUrl(`${ORIGIN}/`)
    await desktop.element(`//*[normalize-space()="${account.nickname}"]`)
    await desktop.click(sidebarEntry('待办中心'))
    await desktop.element(cardIn('待办', '整理桌面版发布清单'))
  })

  test('signing out asks first, then returns to "/login" without the session', async () => {
    await desktop.click('//button[contains(@class,"user-menu-trigger")]')
    await desktop.click('//li[contains(@class,"el-dropdown-menu__item") and normalize-space()="退出登录"]')
    await desktop.element('//div[contains(@class,"el-message-box")]//*[normalize-space()="退出确认"]')
    await desktop.element('//div[contains(@class,"el-message-box")]//*[normalize-space()="确定要退出登录吗？"]')
    await desktop.click('//div[contains(@class,"el-message-box")]//button[normalize-space()="确定"]')
    await desktop.waitForUrl(`${ORIGIN}/login`)
    await desktop.element(toast('已退出登录'))
    assert.deepEqual(await desktop.executeScript(storedKeys), ['theme'])
    // The sign-out reached the service across origins, so the tokens are revoked there too.
    assert.match(readFileSync(serviceLog, 'utf8'), /^POST \/api\/v1\/auth\/logout 200 /m)
  })
})

// The program as a desktop citizen, in the real host: a task falling due raises the reminder
// popup (its own always-on-top window in the bottom-right corner) while the main window sits
// hidden in the notification area; the start-with-the-system switch writes and removes the
// autostart entry; and the version dialog installs an update from a local HTTPS server with
// visible progress, then restarts into the new version.
//
// The interface calls the companion service at its build-time origin (port 3000). The host
// is a copy of the self-update test host (the update replaces it), pointed at the local
// update server through the TARNWELL_TEST_UPDATE_* variables.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { once } from 'node:events'
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { createServer } from 'node:https'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { after, before, describe, test } from 'node:test'

import { newAccount, registerAccount } from '../lib/accounts.mjs'
import { requirePortFree } from '../lib/net.mjs'
import { terminate } from '../lib/process.mjs'
import { startServer } from '../lib/service.mjs'
import { invokeInPage } from './bridge_page.mjs'
import { ARCH, makeCertificates, makePackage, signPackage } from './update_fixture.mjs'
import { ORIGIN, start, tarnwellBinary, waitFor } from './harness.mjs'

const SERVICE_ORIGIN = 'http://127.0.0.1:3000'
const SCREEN = { width: 1600, height: 1000 }
const POPUP_TITLE = '待办提醒'
const SCREENSHOTS = process.env.TARNWELL_SCREENSHOTS

const input = (placeholder) => `//input[@placeholder="${placeholder}"]`
const button = (text) => `//button[normalize-space()="${text}"]`
const menuItem = (text) => `//li[contains(@class,"el-dropdown-menu__item") and starts-with(normalize-space(),"${text}")]`
const dialog = (title) => `//div[contains(@class,"el-dialog") and .//span[normalize-space()="${title}"]]`

// The signed new version, with its bytes for the update server.
function signedPackage(dir, marker) {
  const bytes = makePackage(dir, marker)
  return { bytes, ...signPackage(dir, bytes) }
}

// Serves the manifest and the package slowly, in pieces, so the dialog shows progress.
async function startUpdateServer(dir, pkg) {
  const { ca, key, cert } = makeCertificates(dir)
  let port
  const server = createServer({ key, cert }, (request, response) => {
    if (request.url === `/manifest/linux/${ARCH}/0.1.8`) {
      response.setHeader('content-type', 'application/json')
      response.end(JSON.stringify({
        version: '0.2.0',
        notes: '桌面端新版本',
        pub_date: '2026-05-01T08:00:00Z',
        platforms: { [`linux-${ARCH}`]: { url: `https://127.0.0.1:${port}/package`, signature: pkg.signature } },
      }))
    } else if (request.url === '/package') {
      response.setHeader('content-length', pkg.bytes.length)
      const pieces = [0, 40000, 80000, 120000, 160000, pkg.bytes.length].map((at, i, all) => pkg.bytes.subarray(at, all[i + 1]))
      pieces.pop()
      const next = () => (pieces.length ? response.write(pieces.shift(), () => setTimeout(next, 400)) : response.end())
      next()
    } else {
      response.statusCode = 404
      response.end()
    }
  })
  server.listen(0, '127.0.0.1')
  await once(server, 'listening')
  port = server.address().port
  return { server, port, ca }
}

async function api(token, method, path, body) {
  const answer = await fetch(`${SERVICE_ORIGIN}/api/v1${path}`, {
    method,
    headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
    body: body === undefined ? undefined : JSON.stringify(body),
  })
  const envelope = await answer.json()
  if (!answer.ok) throw new Error(`${method} ${path}: ${answer.status} ${envelope.message}`)
  return envelope.data
}

function xprop(desktop, windowId, property) {
  return execFileSync('xprop', ['-id', windowId, property], { env: desktop.env, encoding: 'utf8' })
}

function geometry(desktop, windowId) {
  const text = desktop.xdotool('getwindowgeometry', '--shell', windowId)
  return Object.fromEntries(text.split('\n').map((line) => line.split('=')).map(([k, v]) => [k, Number(v)]))
}

function screenshotWindow(desktop, windowId, name) {
  if (!SCREENSHOTS) return
  mkdirSync(SCREENSHOTS, { recursive: true })
  execFileSync('import', ['-window', windowId, join(SCREENSHOTS, `${name}.png`)], { env: desktop.env })
}

async function screenshotPage(desktop, name) {
  if (!SCREENSHOTS) return
  mkdirSync(SCREENSHOTS, { recursive: true })
  writeFileSync(join(SCREENSHOTS, `${name}.png`), Buffer.from(await desktop.session('GET', '/screenshot'), 'base64'))
}

// Runs `work` with WebDriver switched to the popup's page, then back to the main page.
async function inPopupPage(desktop, work) {
  const main = await desktop.session('GET', '/window')
  const popup = (await desktop.session('GET', '/window/handles')).find((handle) => handle !== main)
  await desktop.session('POST', '/window', { handle: popup })
  try {
    return await work()
  } finally {
    await desktop.session('POST', '/window', { handle: main })
  }
}

function popupWindows(desktop) {
  return desktop.findWindows('--name', `^${POPUP_TITLE}$`).filter((id) => desktop.isViewable(id))
}

describe('the desktop citizen', () => {
  let dir, desktop, service, updates, token, marker
  const account = newAccount('citizen')

  before(async () => {
    await requirePortFree(3000, 'port 3000 is taken; the desktop interface calls the service there')
    dir = mkdtempSync(join(tmpdir(), 'tarnwell-citizen-'))
    const dataDir = join(dir, 'service')
    mkdirSync(dataDir)
    marker = join(dir, 'restarted')
    const pkg = signedPackage(dir, marker)
    updates = await startUpdateServer(dir, pkg)
    writeFileSync(join(dataDir, 'desktop-release.json'), JSON.stringify({
      version: '0.2.0',
      notes: '桌面端新版本',
      pub_date: '2026-05-01T08:00:00Z',
      platforms: { [`linux-${ARCH}`]: { url: `https://127.0.0.1:${updates.port}/package`, signature: pkg.signature } },
    }))
    service = await startServer({ port: 3000, dataDir, logFile: join(dir, 'service.log') })
    await registerAccount(SERVICE_ORIGIN, account)
    token = (await api(null, 'POST', '/auth/login', { account: account.account, password: account.password })).accessToken

    const appDir = join(dir, 'app')
    mkdirSync(appDir)
    copyFileSync(tarnwellBinary('tarnwell-update-testhost'), join(appDir, 'tarnwell'))
    chmodSync(join(appDir, 'tarnwell'), 0o755)
    process.env.BUILD_DIR = appDir
    process.env.TARNWELL_TEST_UPDATE_ENDPOINT = `https://127.0.0.1:${updates.port}/manifest/{{target}}/{{arch}}/{{current_version}}`
    process.env.TARNWELL_TEST_UPDATE_PUBKEY = pkg.publicKey
    process.env.TARNWELL_TEST_UPDATE_CA_FILE = updates.ca
    desktop = await start()

    await desktop.navigate(`${ORIGIN}/login`)
    await desktop.type(input('账号或邮箱'), account.account)
    await desktop.type(input('密码'), account.password)
    await desktop.click(button('登录系统'))
    await desktop.waitForUrl(`${ORIGIN}/`)
    await desktop.element(`//*[normalize-space()="${account.nickname}"]`)
  })

  after(async () => {
    await desktop?.stop()
    await terminate(service)
    updates?.server.close()
    if (dir) rmSync(dir, { recursive: true, force: true })
  })

  test('a task due in 20 minutes raises the popup while the main window is hidden', async () => {
    const main = desktop.mainWindow()
    desktop.xdotool('windowactivate', '--sync', main)
    desktop.xdotool('key', 'alt+F4')
    await waitFor(() => !desktop.isViewable(main), { what: 'the main window to hide' })
    await api(token, 'POST', '/tasks', { title: '提交季度报告', dueDate: new Date(Date.now() + 20 * 60_000).toISOString() })

    // The scheduler's own minute timer finds it; nothing in the hidden window is touched.
    const [popup] = await waitFor(() => popupWindows(desktop).length > 0 && popupWindows(desktop), {
      timeout: 90_000,
      what: 'the reminder popup',
    })
    assert.equal(desktop.isViewable(main), false)
    assert.deepEqual(await invokeInPage(desktop, 'plugin:window|get_all_windows').then((l) => l.sort()), ['main', 'task-reminder-popup'])
    assert.match(xprop(desktop, popup, '_NET_WM_STATE'), /_NET_WM_STATE_ABOVE/)
    const g = await waitFor(() => {
      const now = geometry(desktop, popup)
      return now.HEIGHT === 266 && now
    }, { what: 'the popup sized for one item' })
    assert.equal(g.WIDTH, 420)
    // Bottom-right corner of the work area, 16 px from its edges.
    assert.ok(Math.abs(g.X + g.WIDTH - (SCREEN.width - 16)) <= 2, `popup x ${g.X}`)
    assert.ok(Math.abs(g.Y + g.HEIGHT - (SCREEN.height - 16)) <= 2, `popup y ${g.Y}`)
    // The window is placed before its page has drawn the list: click only what a user would see.
    await inPopupPage(desktop, () => desktop.element('//*[normalize-space()="提交季度报告"]', { timeout: 30_000 }))
    screenshotWindow(desktop, popup, 'reminder-popup')

    // Closed by the user ("全部关闭" at the header's right end), the popup only hides, and the
    // next reminder brings it back to the same place.
    desktop.xdotool('mousemove', '--window', popup, String(g.WIDTH - 56), '30', 'click', '1')
    await waitFor(() => popupWindows(desktop).length === 0, { what: 'the popup to hide' })
    await api(token, 'POST', '/tasks', { title: '回复客户邮件', dueDate: new Date(Date.now() + 5 * 60_000).toISOString() })
    await desktop.executeScript("window.dispatchEvent(new Event('focus'))")
    await waitFor(() => popupWindows(desktop).length === 1, { timeout: 20_000, what: 'the popup to return' })
    const again = geometry(desktop, popupWindows(desktop)[0])
    assert.deepEqual([again.X, again.Y, again.WIDTH, again.HEIGHT], [g.X, g.Y, g.WIDTH, g.HEIGHT])
  })

  test('the start-with-the-system switch writes and removes the autostart entry', async () => {
    await invokeInPage(desktop, 'plugin:window|show', { label: 'main' })
    const entry = join(desktop.home, '.config', 'autostart', 'tarnwell.desktop')
    await desktop.click('//button[contains(@class,"user-menu-trigger")]')
    await desktop.click(menuItem('个人信息'))
    const toggle = `${dialog('个人信息')}//div[contains(@class,"el-switch")]`
    await desktop.element(`${dialog('个人信息')}//*[normalize-space()="开机自启动"]`)
    await desktop.click(toggle)
    await waitFor(() => existsSync(entry), { what: 'the autostart entry' })
    assert.match(readFileSync(entry, 'utf8'), /^Exec=/m)
    await screenshotPage(desktop, 'profile-dialog')
    await desktop.click(toggle)
    await waitFor(() => !existsSync(entry), { what: 'the autostart entry to go' })
    await desktop.click(`${dialog('个人信息')}${button('取消')}`)
  })

  test('the version dialog installs the update with progress and restarts into it', async () => {
    await desktop.click('//button[contains(@class,"user-menu-trigger")]')
    await desktop.element(`${menuItem('版本更新')}//span[normalize-space()="新版本"]`)
    await desktop.click(menuItem('版本更新'))
    await desktop.click(`${dialog('版本更新')}${button('检查更新')}`)
    await desktop.element(`${dialog('版本更新')}//*[normalize-space()="发现新版本 0.2.0，可以直接在线安装。"]`)
    await desktop.click(`${dialog('版本更新')}${button('下载并安装')}`)
    const detail = await waitFor(async () => {
      const text = await desktop.executeScript("return document.querySelector('.version-progress-detail')?.textContent ?? ''")
      return /^\d+% · /.test(text) && !text.startsWith('0%') && text
    }, { what: 'download progress' })
    assert.match(detail, /KB \/ \d+(\.\d)? KB$/)
    await screenshotPage(desktop, 'version-dialog-progress')
    await waitFor(() => existsSync(marker), { timeout: 30_000, what: 'the restart into the new version' })
    assert.equal(readFileSync(marker, 'utf8').split('\n')[0], '0.2.0')
  })
})

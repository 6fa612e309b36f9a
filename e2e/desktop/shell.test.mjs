// The desktop host's window, origin and notification-area icon, driven through the real
// `tarnwell --automation` under a virtual display.
import assert from 'node:assert/strict'
import { spawnSync } from 'node:child_process'
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { after, before, describe, test } from 'node:test'
import { setTimeout as sleep } from 'node:timers/promises'

import { MAIN_TITLE, ORIGIN, start, tarnwellBinary, waitFor } from './harness.mjs'

// The interface's router may move on (e.g. to "/login") by itself, so the document is known
// by the address it was loaded from, not by the current location.
const pageSummary = `return {
  href: performance.getEntriesByType('navigation')[0].name,
  title: document.title,
  hasMountPoint: document.getElementById('app') !== null,
  entry: document.querySelector('script[type="module"][src]')?.getAttribute('src') ?? null,
}`

function closeByKeyboard(desktop, windowId) {
  desktop.xdotool('windowactivate', '--sync', windowId)
  desktop.xdotool('key', 'alt+F4')
}

function clickTray(desktop, button, repeat = 1) {
  desktop.xdotool('mousemove', '--window', desktop.trayIcon(), '8', '8', 'click', '--repeat', String(repeat), '--delay', '80', String(button))
}

// Clicks closer together than the double-click time would count as one triple click.
async function doubleClickTray(desktop) {
  await sleep(600)
  clickTray(desktop, 1, 2)
}

// Opens the icon's menu, which holds "显示窗口" then "退出", and picks the entry at
// `position` (from 1) by keyboard once the menu is on the screen to take the keys.
async function chooseFromTrayMenu(desktop, position) {
  const visibleWindows = () => desktop.findWindows('--onlyvisible', '--classname', '^tarnwell$')
  const before = new Set(visibleWindows())
  clickTray(desktop, 3)
  await waitFor(() => visibleWindows().some((window) => !before.has(window)), { what: 'the icon menu' })
  desktop.xdotool('key', ...Array(position).fill('Down'), 'Return')
}

describe('main window and notification-area icon', () => {
  let desktop
  before(async () => {
    desktop = await start()
  })
  after(async () => {
    await desktop?.stop()
  })

  test('opens at 1200 × 800 on the index document of the embedded origin', async () => {
    const page = await desktop.executeScript(pageSummary)
    assert.equal(page.href, `${ORIGIN}/`)
    assert.equal(page.title, '项目Tarnwell')
    assert.ok(page.hasMountPoint)
    assert.match(page.entry, /^\/assets\/index-[\w-]+\.js$/)
    assert.deepEqual(await desktop.executeScript('return [innerWidth, innerHeight]'), [1200, 800])
    assert.equal(desktop.xdotool('getwindowname', desktop.mainWindow()), MAIN_TITLE)
    assert.ok(await desktop.executeScript('return window.isSecureContext && typeof crypto.randomUUID === "function"'))
  })

  test('answers an interface route with the index document', async () => {
    const root = await desktop.executeScript(pageSummary)
    await desktop.navigate(`${ORIGIN}/todos`)
    const page = await desktop.executeScript(pageSummary)
    assert.equal(page.href, `${ORIGIN}/todos`)
    assert.ok(page.hasMountPoint)
    assert.equal(page.entry, root.entry)
  })

  test('serves assets with their types, the index for unknown paths and 400 for bad escapes', async () => {
    const answers = await desktop.executeAsyncScript(`
      const done = arguments[arguments.length - 1]
      const entry = document.querySelector('script[type="module"][src]').getAttribute('src')
      Promise.all([entry, '/assets/missing-00000000.js', '/%zz', '/index'].map(async (path) => {
        const response = await fetch(path)
        return { path, status: response.status, type: response.headers.get('content-type'), text: await response.text() }
      })).then(done, (error) => done(String(error)))`)
    const [entry, missing, malformed, withoutExtension] = answers
    assert.deepEqual([entry.status, entry.type], [200, 'text/javascript'])
    assert.deepEqual([missing.status, missing.type], [200, 'text/html'])
    assert.match(missing.text, /<div id="app"><\/div>/)
    assert.equal(malformed.status, 400)
    assert.deepEqual([withoutExtension.status, withoutExtension.type], [200, 'text/html'])
  })

  test('a close request hides the window and the process keeps running', async () => {
    const main = desktop.mainWindow()
    closeByKeyboard(desktop, main)
    await waitFor(() => !desktop.isViewable(main), { what: 'the window to hide' })
    await sleep(500)
    assert.equal(desktop.exitStatus(), null)
    assert.equal(await desktop.executeScript('return document.visibilityState'), 'hidden')
  })

  test('a left single click on the icon does not show the window', async () => {
    const main = desktop.mainWindow()
    assert.ok(!desktop.isViewable(main))
    clickTray(desktop, 1)
    await sleep(1000)
    assert.ok(!desktop.isViewable(main))
  })

  test('a left double click on the icon shows the window again', async () => {
    const main = desktop.mainWindow()
    await doubleClickTray(desktop)
    await waitFor(() => desktop.isViewable(main), { what: 'the window to show' })
    await waitFor(async () => (await desktop.executeScript('return document.visibilityState')) === 'visible', {
      what: 'the page to become visible',
    })
  })

  test('a left double click restores a minimized window', async () => {
    const main = desktop.mainWindow()
    desktop.xdotool('windowminimize', '--sync', main)
    assert.ok(!desktop.isViewable(main))
    await doubleClickTray(desktop)
    await waitFor(() => desktop.isViewable(main), { what: 'the window to be restored' })
  })

  test('the first menu entry "显示窗口" shows the hidden window', async () => {
    const main = desktop.mainWindow()
    closeByKeyboard(desktop, main)
    await waitFor(() => !desktop.isViewable(main), { what: 'the window to hide' })
    await chooseFromTrayMenu(desktop, 1)
    await waitFor(() => desktop.isViewable(main), { what: 'the window to show' })
    assert.equal(desktop.exitStatus(), null)
  })

  test('the window cannot be made smaller than 800 × 600', async () => {
    const main = desktop.mainWindow()
    desktop.xdotool('windowsize', main, '500', '300')
    await sleep(500)
    await desktop.session('POST', '/window/rect', { width: 400, height: 200 }).catch(() => {})
    await sleep(500)
    const [width, height] = await desktop.executeScript('return [innerWidth, innerHeight]')
    assert.ok(width >= 800 && height >= 600, `inner size ${width} × ${height}`)
  })
})

describe('command line', () => {
  test('--version and --help answer without a display', () => {
    const env = { ...process.env, DISPLAY: '', WAYLAND_DISPLAY: '' }
    const version = spawnSync(tarnwellBinary(), ['--version'], { env, encoding: 'utf8' })
    assert.equal(version.status, 0)
    assert.equal(version.stdout.trim(), 'Tarnwell 0.1.8')
    const help = spawnSync(tarnwellBinary(), ['--help'], { env, encoding: 'utf8' })
    assert.equal(help.status, 0)
    assert.match(help.stdout, /--automation/)
  })
})

describe('ending the process', () => {
  let desktop
  let home // both tests start on this one data directory
  before(() => {
    home = mkdtempSync(join(tmpdir(), 'tarnwell-home-'))
  })
  after(async () => {
    await desktop?.stop()
    rmSync(home, { recursive: true, force: true })
  })

  test('"退出" ends the process with code 0 even while the window is hidden', async () => {
    desktop = await start({ home })
    await desktop.executeScript('localStorage.setItem("tarnwell-e2e", "kept")')
    closeByKeyboard(desktop, desktop.mainWindow())
    await waitFor(() => !desktop.isViewable(desktop.mainWindow()), { what: 'the window to hide' })
    await chooseFromTrayMenu(desktop, 2)
    assert.equal(await desktop.waitForExit(), 0)
    await desktop.stop()
    desktop = null
  })

  test('local storage survives a restart', async () => {
    desktop = await start({ home })
    assert.equal(await desktop.executeScript('return localStorage.getItem("tarnwell-e2e")'), 'kept')
  })
})

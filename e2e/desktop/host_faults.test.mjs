// The host under faults a user meets: a minimised reminder popup, a web process that dies,
// a second start, bad bridge calls, a restart's left-over processes and an unwritable data folder.
import assert from 'node:assert/strict'
import { execFileSync, spawn } from 'node:child_process'
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { after, before, describe, test } from 'node:test'
import { setTimeout as sleep } from 'node:timers/promises'

import { inPage, invokeInPage } from './bridge_page.mjs'
import { start, tarnwellBinary, waitFor } from './harness.mjs'

const POPUP = 'task-reminder-popup'
const popupOptions = {
  label: POPUP, url: '/', title: '待办提醒', width: 420, height: 266, x: 1164, y: 718, visible: false,
  resizable: false, minimizable: false, maximizable: false, closable: false, decorations: false,
  transparent: true, alwaysOnTop: true, skipTaskbar: true, focus: false, shadow: true, preventOverflow: true,
}

// Child processes of `pid`: their pid, short name and state letter from /proc.
function childrenOf(pid) {
  const found = []
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8')
      const close = stat.lastIndexOf(')')
      const [state, parent] = stat.slice(close + 2).split(' ')
      if (Number(parent) === pid) found.push({ pid: Number(entry), name: stat.slice(stat.indexOf('(') + 1, close), state })
    } catch {
      // ended while we looked
    }
  }
  return found
}

const webProcesses = (desktop) => childrenOf(desktop.hostPid()).filter((child) => child.name.startsWith('WebKitWebProc'))
// A web process that has a font mapped has laid out the page: it is past its start-up. WebKit
// ends the whole program when a web process dies before it has reported in, and the picture of
// a killed page stays on the screen, so the screen alone cannot tell a new page from the old one.
const hasDrawnText = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/maps`, 'utf8').includes('/usr/share/fonts/')
  } catch {
    return false
  }
}
const pageProcesses = (desktop) => webProcesses(desktop).filter((child) => child.state !== 'Z' && hasDrawnText(child.pid))

describe('the host under faults', () => {
  let desktop
  before(async () => {
    desktop = await start()
  })
  after(async () => {
    await desktop?.stop()
  })

  test('bad bridge calls are refused with a short text and the bridge keeps working', async () => {
    const cases = [
      ['plugin:window|set_size', { label: 'main', value: { Logical: { width: 3e9, height: 600 } } }, /窗口尺寸无效$/],
      ['plugin:window|set_size', { label: 'main', value: { Logical: { width: 800, height: 1e300 } } }, /窗口尺寸无效$/],
      ['plugin:window|set_position', { label: 'main', value: { Logical: { x: -1e300, y: 0 } } }, /窗口位置无效$/],
      ['plugin:resources|close', { rid: 987654 }, /invalid/],
      ['plugin:updater|download_and_install', { rid: 987654, onEvent: { __channel: 1 } }, /更新信息已失效/],
      ['plugin:nothing|here', {}, /not allowed|not found/],
    ]
    for (const [cmd, args, error] of cases) await assert.rejects(invokeInPage(desktop, cmd, args), error, cmd)

    const huge = await inPage(
      desktop,
      `const started = Date.now()
       const error = await probe.invoke('plugin:app|version', { pad: 'x'.repeat(17 * 1024 * 1024) }).then(() => null, (e) => e.message)
       return { error, ms: Date.now() - started }`,
    )
    assert.equal(huge.error, '消息过大，已拒绝')
    assert.ok(huge.ms < 5000, `refused in ${huge.ms} ms`)
    const geometry = desktop.xdotool('getwindowgeometry', desktop.mainWindow())
    assert.match(geometry, /Geometry: 1200x800/, 'the refused sizes changed nothing')
    assert.equal(await invokeInPage(desktop, 'plugin:app|version'), '0.1.8')
  })

  test('the popup cannot be minimised for good: show brings it back after a minimise request', async () => {
    await invokeInPage(desktop, 'plugin:webview|create_webview_window', { options: popupOptions })
    await invokeInPage(desktop, 'plugin:window|show', { label: POPUP })
    const popup = await waitFor(() => desktop.findWindows('--name', '^待办提醒$')[0], { what: 'the popup window' })
    await waitFor(() => desktop.isViewable(popup), { what: 'the popup to show' })
    // The window manager is told minimising is not among the popup's functions (with "all"
    // set, the functions named beside it are the ones taken away).
    const functions = motifHints(desktop, popup)[1]
    assert.equal(functions & 0x9, 0x9, `_MOTIF_WM_HINTS functions ${functions}`)

    desktop.xdotool('windowminimize', popup)
    await sleep(500)
    await invokeInPage(desktop, 'plugin:window|show', { label: POPUP })
    await waitFor(() => desktop.isViewable(popup), { what: 'the popup after a minimise request and show' })

    desktop.xdotool('windowminimize', popup)
    await sleep(500)
    await invokeInPage(desktop, 'plugin:window|hide', { label: POPUP })
    await waitFor(() => !desktop.isViewable(popup), { what: 'the popup to hide' })
    await invokeInPage(desktop, 'plugin:window|show', { label: POPUP })
    await waitFor(() => desktop.isViewable(popup), { what: 'the popup after minimise, hide and show' })
    await invokeInPage(desktop, 'plugin:window|hide', { label: POPUP })
  })

  test('a second start shows the running window and ends with 0', async () => {
    await invokeInPage(desktop, 'plugin:window|hide', { label: 'main' })
    const main = desktop.mainWindow()
    await waitFor(() => !desktop.isViewable(main), { what: 'the main window to hide' })
    const second = spawn(tarnwellBinary(), [], { env: desktop.env, stdio: 'ignore' })
    const [code] = await Promise.race([
      new Promise((resolve) => second.on('exit', (status) => resolve([status]))),
      sleep(15000).then(() => [`still running after 15 s (pid ${second.pid})`]),
    ])
    if (code !== 0) second.kill('SIGKILL')
    assert.equal(code, 0)
    await waitFor(() => desktop.isViewable(main), { what: 'the first main window to come forward' })
    const ours = new Set(desktop.findWindows('--classname', '^tarnwell$'))
    assert.equal(desktop.findWindows('--name', '^项目Tarnwell$').filter((id) => ours.has(id)).length, 1, 'one main window')
  })

  test('a restart leaves no zombie of the old web processes', async () => {
    const pid = desktop.hostPid()
    const old = webProcesses(desktop).map((child) => child.pid)
    await inPage(desktop, "probe.invoke('plugin:process|restart'); return true").catch(() => {})
    // The same process runs the new image: wait for its own web process.
    await waitFor(() => webProcesses(desktop).some((child) => !old.includes(child.pid) && child.state !== 'Z'), {
      timeout: 30000,
      what: 'the new image',
    })
    await sleep(1000)
    assert.equal(desktop.hostPid(), pid)
    assert.deepEqual(childrenOf(pid).filter((child) => child.state === 'Z'), [])
  })
  // The WebDriver session ends with the web process it drove, so from here on the page is
  // watched from outside: its processes, and the colours on the screen (the interface shows
  // thousands, the error page a few hundred).
  test('a page whose web process was killed is loaded again, and after three ends an error page offers a reload', async () => {
    const main = desktop.mainWindow()
    const colours = () => Number(execFileSync('import', ['-window', main, '-format', '%k', 'info:'], { env: desktop.env, encoding: 'utf8' }))
    const killWebProcesses = () => {
      const killed = pageProcesses(desktop).map((child) => child.pid)
      assert.ok(killed.length > 0, 'a web process to kill')
      for (const pid of killed) process.kill(pid, 'SIGKILL')
      return killed
    }
    const anotherWebProcess = (killed) => () => pageProcesses(desktop).some((child) => !killed.includes(child.pid))
    await waitFor(() => colours() > 2000 && pageProcesses(desktop).length > 0, { timeout: 30000, what: 'the interface on the screen' })
    for (let end = 1; end <= 2; end += 1) {
      const killed = killWebProcesses()
      await waitFor(anotherWebProcess(killed), { timeout: 30000, what: `a new web process after end ${end}` })
      await waitFor(() => colours() > 2000, { timeout: 30000, what: `the interface again after end ${end}` })
    }
    const killed = killWebProcesses()
    await waitFor(() => anotherWebProcess(killed)() && colours() < 1000, { timeout: 30000, what: 'the error page' })
    // Its one button has the focus: Enter reloads. The page takes the focus once it has loaded,
    // which the screen does not show, so Enter is pressed again until the interface is back.
    desktop.xdotool('windowactivate', '--sync', main)
    await waitFor(
      () => {
        if (colours() > 2000) return true
        desktop.xdotool('key', 'Return')
        return false
      },
      { timeout: 30000, interval: 2000, what: 'the interface after the reload button' },
    )
  })
})

describe('an unwritable data folder', () => {
  let desktop, home
  before(async () => {
    home = mkdtempSync(join(tmpdir(), 'tarnwell-home-'))
    mkdirSync(join(home, '.local', 'share'), { recursive: true })
    // A file where the data folder belongs: even root cannot write there.
    writeFileSync(join(home, '.local', 'share', 'tarnwell'), 'not a folder')
    desktop = await start({ home })
  })
  after(async () => {
    await desktop?.stop()
    rmSync(home, { recursive: true, force: true })
  })

  test('the user is told once that sign-in and settings will not be kept', async () => {
    await waitFor(() => desktop.findWindows('--onlyvisible', '--name', '^数据目录不可写$').length === 1, {
      what: 'the warning dialog',
    })
    assert.equal(await desktop.executeScript('return window.__TARNWELL_DESKTOP__'), true, 'the interface still runs')
  })
})

// The _MOTIF_WM_HINTS values of a window: flags, functions, decorations, ...
function motifHints(desktop, window) {
  const line = execFileSync('xprop', ['-id', window, '_MOTIF_WM_HINTS'], { env: desktop.env, encoding: 'utf8' })
  return (line.split('=')[1] ?? '').split(',').map((value) => Number(value.trim()))
}

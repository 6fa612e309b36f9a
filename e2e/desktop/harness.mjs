// Drives the real desktop host under a virtual display: Xvfb, a window manager (openbox),
// a tray host (trayer), a D-Bus session and WebKitWebDriver, speaking the W3C WebDriver
// protocol with fetch. Each start() gets fresh temporary HOME and XDG directories unless
// it is handed the home of an earlier run (to check what survives a restart).
import { spawn, spawnSync } from 'node:child_process'
import { chmodSync, existsSync, mkdirSync, mkdtempSync, openSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { setTimeout as sleep } from 'node:timers/promises'
import { freePort } from '../lib/net.mjs'
import { buildProduct, terminate } from '../lib/process.mjs'
import { waitFor } from '../lib/wait.mjs'

export { waitFor } from '../lib/wait.mjs'

export const ORIGIN = 'tarnwell://localhost'
export const MAIN_TITLE = '项目Tarnwell'
const TRAY_WINDOW_CLASS = 'tarnwell-tray'

// `name` picks another program of the build, such as the self-update test host.
export function tarnwellBinary(name = 'tarnwell') {
  return buildProduct(name)
}

function isAlive(pid) {
  try {
    process.kill(pid, 0)
    return true
  } catch {
    return false
  }
}

// Xvfb picks a free display itself and reports its number on an extra descriptor.
async function startXvfb(log) {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', log, log, 'pipe'],
  })
  let text = ''
  for await (const chunk of xvfb.stdio[3]) {
    text += chunk
    if (text.includes('\n')) break
  }
  const number = text.trim()
  if (!/^\d+$/.test(number)) throw new Error('Xvfb did not report a display')
  return { xvfb, display: `:${number}` }
}

function startDbus(dir, log) {
  const address = `unix:path=${join(dir, 'bus')}`
  const dbus = spawn('dbus-daemon', ['--session', '--nofork', `--address=${address}`], { stdio: ['ignore', log, log] })
  return { dbus, address }
}

// The browser binary WebKitWebDriver starts: records the host's pid, arguments and exit
// status so tests can check how the process ended, and clean it up if it outlives the driver.
function writeWrapper(dir) {
  const wrapper = join(dir, 'tarnwell-under-test.sh')
  writeFileSync(
    wrapper,
    `#!/bin/sh
printf '%s\\n' "$@" > "${join(dir, 'tarnwell.args')}"
date +%s%N > "${join(dir, 'tarnwell.started')}"
"${tarnwellBinary()}" "$@" &
echo $! > "${join(dir, 'tarnwell.pid')}"
wait $!
echo $? > "${join(dir, 'tarnwell.status')}"
`,
  )
  chmodSync(wrapper, 0o755)
  return wrapper
}

export class Desktop {
  constructor(dir, home, ownsHome) {
    this.dir = dir
    this.home = home
    this.ownsHome = ownsHome
    this.children = []
    this.sessionId = null
  }

  get env() {
    return {
      ...process.env,
      DISPLAY: this.display,
      HOME: this.home,
      XDG_DATA_HOME: join(this.home, '.local', 'share'),
      XDG_CACHE_HOME: join(this.home, '.cache'),
      XDG_CONFIG_HOME: join(this.home, '.config'),
      XDG_RUNTIME_DIR: this.dir,
      DBUS_SESSION_BUS_ADDRESS: this.busAddress,
      NO_AT_BRIDGE: '1',
    }
  }

  async webdriver(method, path, body) {
    const response = await fetch(`http://127.0.0.1:${this.driverPort}${path}`, {
      method,
      headers: body === undefined ? {} : { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(30000),
    })
    const answer = await response.json()
    if (!response.ok) {
      const { error, message } = answer.value ?? {}
      throw new Error(`WebDriver ${method} ${path}: ${error} ${message}`)
    }
    return answer.value
  }

  session(method, path, body) {
    return this.webdriver(method, `/session/${this.sessionId}${path}`, body)
  }

  executeScript(script, args = []) {
    return this.session('POST', '/execute/sync', { script, args })
  }

  executeAsyncScript(script, args = []) {
    return this.session('POST', '/execute/async', { script, args })
  }

  navigate(url) {
    return this.session('POST', '/url', { url })
  }

  currentUrl() {
    return this.session('GET', '/url')
  }

  // The first element the XPath finds that is displayed, waiting for it to appear; the
  // interface renders after the document loads, and dialogs animate in.
  element(xpath, { timeout = 15000 } = {}) {
    return waitFor(
      async () => {
        const found = await this.session('POST', '/elements', { using: 'xpath', value: xpath })
        for (const reference of found) {
          const id = Object.values(reference)[0]
          if (await this.session('GET', `/element/${id}/displayed`)) return id
        }
        return null
      },
      { timeout, what: xpath },
    )
  }

  // Clicks once the element stands still (menus and dialogs zoom in, and a click at a moving
  // centre lands beside it), retrying while something still covers it, such as a closing
  // dialog's overlay.
  async click(xpath, { timeout = 15000 } = {}) {
    const rect = (id) => this.session('GET', `/element/${id}/rect`).then(JSON.stringify)
    await waitFor(
      async () => {
        const id = await this.element(xpath, { timeout })
        const before = await rect(id)
        await sleep(100)
        if ((await rect(id)) !== before) return false
        await this.session('POST', `/element/${id}/click`, {})
        return true
      },
      { timeout, what: `a click on ${xpath}` },
    )
  }

  // Replaces the value of an input with `text`, typed key by key as a user would. The input is
  // looked up again when it went stale, as it does when a navigation replaces the document
  // just after it was found.
  async type(xpath, text, { timeout = 15000 } = {}) {
    await waitFor(
      async () => {
        const id = await this.element(xpath, { timeout })
        await this.session('POST', `/element/${id}/clear`, {})
        await this.session('POST', `/element/${id}/value`, { text })
        return true
      },
      { timeout, what: `typing into ${xpath}` },
    )
  }

  async waitForUrl(url, timeout = 15000) {
    await waitFor(async () => (await this.currentUrl()) === url, { timeout, what: `the address ${url}` })
  }

  xdotool(...args) {
    const result = spawnSync('xdotool', args, { env: this.env, encoding: 'utf8', timeout: 15000 })
    if (result.status !== 0) throw new Error(`xdotool ${args.join(' ')}: ${result.stderr || result.status}`)
    return result.stdout.trim()
  }

  // X window ids matching an xdotool search (e.g. '--name', '^项目Tarnwell$').
  findWindows(...search) {
    const result = spawnSync('xdotool', ['search', ...search], { env: this.env, encoding: 'utf8', timeout: 15000 })
    return result.stdout.split('\n').filter(Boolean)
  }

  mainWindow() {
    // This xdotool's --all does not combine filters, so intersect two searches.
    const ours = new Set(this.findWindows('--classname', '^tarnwell$'))
    const [id] = this.findWindows('--name', MAIN_TITLE).filter((window) => ours.has(window))
    if (!id) throw new Error('no main window')
    return id
  }

  trayIcon() {
    const [id] = this.findWindows('--classname', `^${TRAY_WINDOW_CLASS}$`)
    if (!id) throw new Error('no notification-area icon')
    return id
  }

  isViewable(windowId) {
    const result = spawnSync('xwininfo', ['-id', windowId], { env: this.env, encoding: 'utf8' })
    return /Map State:\s+IsViewable/.test(result.stdout)
  }

  hostPid() {
    const file = join(this.dir, 'tarnwell.pid')
    return existsSync(file) ? Number(readFileSync(file, 'utf8')) : null
  }

  // When the wrapper launched the host, in milliseconds since the epoch.
  processStartedAt() {
    return Number(BigInt(readFileSync(join(this.dir, 'tarnwell.started'), 'utf8').trim()) / 1000000n)
  }

  // The host's exit status once it ended, else null.
  exitStatus() {
    const file = join(this.dir, 'tarnwell.status')
    return existsSync(file) ? Number(readFileSync(file, 'utf8')) : null
  }

  async waitForExit(timeout = 10000) {
    await waitFor(() => this.exitStatus() !== null, { timeout, what: 'the host to exit' })
    return this.exitStatus()
  }

  async startDriver() {
    this.driverPort = await freePort()
    const log = join(this.dir, 'webdriver.log')
    const out = openSync(log, 'a')
    const driver = spawn('WebKitWebDriver', [`--port=${this.driverPort}`], { env: this.env, stdio: ['ignore', out, out] })
    this.children.push(driver)
    await waitFor(() => this.webdriver('GET', '/status').then((status) => status.ready), { what: 'WebKitWebDriver' })
  }

  async createSession(args = ['--automation']) {
    const capabilities = {
      alwaysMatch: { 'webkitgtk:browserOptions': { binary: writeWrapper(this.dir), args } },
    }
    const { sessionId } = await this.webdriver('POST', '/session', { capabilities })
    this.sessionId = sessionId
    // The host has loaded its first document; the interface renders after that.
    await waitFor(() => this.executeScript('return document.readyState === "complete"'), { what: 'the first page' })
  }

  async stop() {
    if (this.sessionId && this.exitStatus() === null) {
      await this.webdriver('DELETE', `/session/${this.sessionId}`).catch(() => {})
    }
    const pid = this.hostPid()
    if (pid && this.exitStatus() === null && isAlive(pid)) {
      process.kill(pid, 'SIGTERM')
      await waitFor(() => !isAlive(pid), { timeout: 5000, what: 'the host to stop' }).catch(() => process.kill(pid, 'SIGKILL'))
    }
    for (const child of this.children.reverse()) await terminate(child)
    rmSync(this.dir, { recursive: true, force: true })
    if (this.ownsHome) rmSync(this.home, { recursive: true, force: true })
  }
}

// Starts the virtual desktop, the driver and a session on the host. Options: `home` reuses
// a HOME of an earlier run (the caller removes it), `args` replaces the host's arguments.
export async function start({ home, args } = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'tarnwell-desktop-'))
  const ownsHome = !home
  const desktop = new Desktop(dir, home ?? mkdtempSync(join(tmpdir(), 'tarnwell-home-')), ownsHome)
  mkdirSync(join(desktop.home, '.local', 'share'), { recursive: true })
  try {
    const log = openSync(join(dir, 'desktop.log'), 'a')
    const { xvfb, display } = await startXvfb(log)
    desktop.children.push(xvfb)
    desktop.display = display
    const { dbus, address } = startDbus(dir, log)
    desktop.children.push(dbus)
    desktop.busAddress = address
    await waitFor(() => existsSync(join(dir, 'bus')), { what: 'the D-Bus session' })
    desktop.children.push(spawn('openbox', ['--sm-disable'], { env: desktop.env, stdio: ['ignore', log, log] }))
    desktop.children.push(
      spawn('trayer', ['--edge', 'top', '--align', 'right', '--widthtype', 'pixel', '--width', '96', '--height', '32'], {
        env: desktop.env,
        stdio: ['ignore', log, log],
      }),
    )
    await desktop.startDriver()
    await desktop.createSession(args)
    return desktop
  } catch (error) {
    await desktop.stop()
    throw error
  }
}

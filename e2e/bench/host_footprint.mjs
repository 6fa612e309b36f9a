// The desktop host beside Chromium in app mode on the same interface, both under Xvfb:
// time from process start to first render, and memory (proportional set size of the whole
// process tree) on the sign-in page once it settled; then memory on the todo center with
// 200 tasks, signed in to a companion service on port 3000; and both engines alone on a blank
// page (bench/tarnwell_webkit_blank_page of the build tree). Medians of N runs; not part of the
// tests.
//   cd e2e && BUILD_DIR=build node bench/host_footprint.mjs [runs]
import { spawn } from 'node:child_process'
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs'
import { createServer } from 'node:http'
import { tmpdir } from 'node:os'
import { extname, join, normalize } from 'node:path'
import { setTimeout as sleep } from 'node:timers/promises'
import { chromium } from 'playwright-core'

import { ORIGIN, start, waitFor } from '../desktop/harness.mjs'
import { newAccount, registerAccount } from '../lib/accounts.mjs'
import { requirePortFree } from '../lib/net.mjs'
import { buildProduct, repoRoot, terminate } from '../lib/process.mjs'
import { startServer } from '../lib/service.mjs'

const runs = Number(process.argv[2] ?? 5)
const SETTLE_MS = 3000
const SERVICE_ORIGIN = 'http://127.0.0.1:3000'
const TASKS = 200
const TODO_TITLE = `任务 ${TASKS}`
const dist = join(repoRoot, 'interface', 'dist')

const firstRender = `
  const paint = performance.getEntriesByName('first-contentful-paint')[0]
  if (paint) return performance.timeOrigin + paint.startTime
  return document.getElementById('app')?.childElementCount ? Date.now() : null`

function childrenOf(pid) {
  const found = []
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8')
      if (Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === pid) found.push(Number(entry))
    } catch {
      // ended while we looked
    }
  }
  return found
}

// Proportional set size of `pid` and all its descendants, in MB.
function treePssMb(pid) {
  let kb = 0
  const pending = [pid]
  while (pending.length) {
    const current = pending.pop()
    try {
      const match = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${current}/smaps_rollup`, 'utf8'))
      kb += match ? Number(match[1]) : 0
    } catch {
      // ended while we looked
    }
    pending.push(...childrenOf(current))
  }
  return kb / 1024
}

// The built interface over http with the index document for every other path, as the host serves it.
async function serveInterface() {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml', '.webp': 'image/webp' }
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname)).replace(/^(\.\.[/\\])+/, '')
    const file = join(dist, path)
    const found = file.startsWith(dist) && existsSync(file) && extname(file) ? file : join(dist, 'index.html')
    response.setHeader('content-type', types[extname(found)] ?? 'application/octet-stream')
    response.end(readFileSync(found))
  })
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  return server
}

async function startXvfb() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  })
  let text = ''
  for await (const chunk of xvfb.stdio[3]) {
    text += chunk
    if (text.includes('\n')) break
  }
  return { xvfb, display: `:${text.trim()}` }
}

async function measureHost(account) {
  const desktop = await start()
  try {
    const renderedAt = await waitFor(() => desktop.executeScript(firstRender), { what: 'the first render' })
    await sleep(SETTLE_MS)
    const signInPage = { startMs: renderedAt - desktop.processStartedAt(), pssMb: treePssMb(desktop.hostPid()) }
    await desktop.type('//input[@placeholder="账号或邮箱"]', account.account)
    await desktop.type('//input[@placeholder="密码"]', account.password)
    await desktop.click('//button[normalize-space()="登录系统"]')
    await desktop.waitForUrl(`${ORIGIN}/`)
    await desktop.navigate(`${ORIGIN}/todos`)
    await desktop.element(`//*[normalize-space()="${TODO_TITLE}"]`, { timeout: 30_000 })
    await sleep(SETTLE_MS)
    return { ...signInPage, todoPssMb: treePssMb(desktop.hostPid()) }
  } finally {
    await desktop.stop()
  }
}

// Runs `use(page)` on Chromium in app mode on `url` under its own Xvfb, with a fresh profile.
async function withChromiumApp(url, use) {
  const { xvfb, display } = await startXvfb()
  const profile = mkdtempSync(join(tmpdir(), 'tarnwell-chromium-'))
  try {
    const startedAt = Date.now()
    const context = await chromium.launchPersistentContext(profile, {
      executablePath: '/usr/bin/chromium',
      headless: false,
      viewport: null,
      env: { ...process.env, DISPLAY: display },
      args: [`--app=${url}`, '--no-sandbox', '--no-first-run', '--window-size=1200,800', '--disable-background-networking',
        '--disable-component-update', '--disable-sync'],
    })
    try {
      const page = await waitFor(() => context.pages().find((candidate) => candidate.url().startsWith(url)), { what: 'the app page' })
      return await use(page, startedAt)
    } finally {
      await context.close()
    }
  } finally {
    await terminate(xvfb)
    rmSync(profile, { recursive: true, force: true })
  }
}

function measureChromium(url, account) {
  return withChromiumApp(url, async (page, startedAt) => {
    const renderedAt = await waitFor(() => page.evaluate(`(() => { ${firstRender} })()`), { what: 'the first render' })
    await sleep(SETTLE_MS)
    const signInPage = { startMs: renderedAt - startedAt, pssMb: treePssMb(findChromium()) }
    // The same interface from the service's web root, so it signs in to the same data.
    await page.goto(`${SERVICE_ORIGIN}/login`)
    await page.getByPlaceholder('账号或邮箱').fill(account.account)
    await page.getByPlaceholder('密码').fill(account.password)
    await page.getByRole('button', { name: '登录系统' }).click()
    await page.waitForURL(`${SERVICE_ORIGIN}/`)
    await page.goto(`${SERVICE_ORIGIN}/todos`)
    await page.getByText(TODO_TITLE, { exact: true }).waitFor({ timeout: 30_000 })
    await sleep(SETTLE_MS)
    return { ...signInPage, todoPssMb: treePssMb(findChromium()) }
  })
}

// The engines alone on about:blank: WebKitGTK tuned as the host tunes it, and Chromium in app
// mode; start until the blank page has loaded, and memory. What the host can save lies above
// WebKitGTK's figures.
async function measureBlankPages() {
  const { xvfb, display } = await startXvfb()
  const startedAt = Date.now()
  const webkit = spawn(buildProduct('bench/tarnwell_webkit_blank_page'), [], {
    env: { ...process.env, DISPLAY: display },
    stdio: ['ignore', 'pipe', 'ignore'],
  })
  let webkitFigures
  try {
    for await (const chunk of webkit.stdout) if (String(chunk).includes('loaded')) break
    const startMs = Date.now() - startedAt
    await sleep(2 * SETTLE_MS)
    webkitFigures = { startMs, pssMb: treePssMb(webkit.pid) }
  } finally {
    await terminate(webkit)
    await terminate(xvfb)
  }
  const chromiumFigures = await withChromiumApp('about:blank', async (page, chromiumStartedAt) => {
    await page.waitForFunction(() => document.readyState === 'complete')
    const startMs = Date.now() - chromiumStartedAt
    await sleep(2 * SETTLE_MS)
    return { startMs, pssMb: treePssMb(findChromium()) }
  })
  return { webkit: webkitFigures, chromium: chromiumFigures }
}

// A persistent context hands out no browser process: the chromium child of this process.
function findChromium() {
  return childrenOf(process.pid).find((pid) => readFileSync(`/proc/${pid}/comm`, 'utf8').trim() === 'chromium')
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]

// A service on its own data with one account holding TASKS open tasks.
async function startSeededService(dir) {
  await requirePortFree(3000, 'port 3000 is taken; the desktop interface calls the service there')
  const dataDir = join(dir, 'service')
  mkdirSync(dataDir)
  const service = await startServer({ port: 3000, dataDir, logFile: join(dir, 'service.log'), webRoot: dist })
  const account = newAccount('footprint')
  await registerAccount(SERVICE_ORIGIN, account)
  const call = (token, path, body) =>
    fetch(`${SERVICE_ORIGIN}/api/v1${path}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
      body: JSON.stringify(body),
    }).then((answer) => answer.json())
  const { accessToken } = (await call(null, '/auth/login', { account: account.account, password: account.password })).data
  for (let i = 1; i <= TASKS; i += 1) await call(accessToken, '/tasks', { title: `任务 ${i}`, priority: 'medium' })
  return { service, account }
}

const server = await serveInterface()
const url = `http://127.0.0.1:${server.address().port}/`
const serviceDir = mkdtempSync(join(tmpdir(), 'tarnwell-footprint-'))
const { service, account } = await startSeededService(serviceDir)
const host = []
const browser = []
const blank = []
try {
  for (let run = 1; run <= runs; run += 1) {
    host.push(await measureHost(account))
    browser.push(await measureChromium(url, account))
    blank.push(await measureBlankPages())
    const [h, b, e] = [host.at(-1), browser.at(-1), blank.at(-1)]
    console.log(
      `run ${run}: host ${h.startMs.toFixed(0)} ms, ${h.pssMb.toFixed(0)} MB, todo ${h.todoPssMb.toFixed(0)} MB; ` +
        `Chromium ${b.startMs.toFixed(0)} ms, ${b.pssMb.toFixed(0)} MB, todo ${b.todoPssMb.toFixed(0)} MB; ` +
        `blank page: WebKitGTK ${e.webkit.startMs.toFixed(0)} ms, ${e.webkit.pssMb.toFixed(0)} MB, ` +
        `Chromium ${e.chromium.startMs.toFixed(0)} ms, ${e.chromium.pssMb.toFixed(0)} MB`,
    )
  }
} finally {
  server.close()
  await terminate(service)
  rmSync(serviceDir, { recursive: true, force: true })
}
const summary = (name, figures) => ({
  name,
  start: median(figures.map((f) => f.startMs)),
  pss: median(figures.map((f) => f.pssMb)),
  todo: median(figures.map((f) => f.todoPssMb)),
})
const [ours, reference] = [summary('host', host), summary('Chromium --app', browser)]
console.log(`\nsign-in page, medians of ${runs} runs (target: host at most half of Chromium)`)
for (const { name, start: ms, pss } of [ours, reference]) {
  console.log(`  ${name.padEnd(16)} start to first render ${ms.toFixed(0).padStart(5)} ms   memory (PSS, all processes) ${pss.toFixed(0).padStart(4)} MB`)
}
console.log(`  host / Chromium: start ${(ours.start / reference.start).toFixed(2)}, memory ${(ours.pss / reference.pss).toFixed(2)}`)
console.log(`\ntodo center with ${TASKS} tasks, signed in, medians of ${runs} runs`)
for (const { name, todo } of [ours, reference]) console.log(`  ${name.padEnd(16)} memory (PSS, all processes) ${todo.toFixed(0).padStart(4)} MB`)
console.log(`  host / Chromium: memory ${(ours.todo / reference.todo).toFixed(2)}`)
const blankFigures = (engine) => ({
  start: median(blank.map((b) => b[engine].startMs)),
  pss: median(blank.map((b) => b[engine].pssMb)),
})
const [webkitBlank, chromiumBlank] = [blankFigures('webkit'), blankFigures('chromium')]
console.log(`\nabout:blank, the engines alone, medians of ${runs} runs`)
for (const [name, figures] of [['WebKitGTK as the host', webkitBlank], ['Chromium --app', chromiumBlank]]) {
  console.log(`  ${name.padEnd(22)} start to loaded ${figures.start.toFixed(0).padStart(5)} ms   memory (PSS, all processes) ${figures.pss.toFixed(0).padStart(4)} MB`)
}
console.log(
  `  WebKitGTK's blank page / Chromium with the sign-in page: start ${(webkitBlank.start / reference.start).toFixed(2)}, ` +
    `memory ${(webkitBlank.pss / reference.pss).toFixed(2)}`,
)

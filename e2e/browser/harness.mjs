// Browser edition under test: the interface built for a free loopback port, served by
// tarnwell-server from a fresh data directory, driven by Debian's Chromium through
// playwright-core. Everything a stack creates lives under one temporary directory that
// stop() removes.
import { spawnSync } from 'node:child_process'
import { createHash } from 'node:crypto'
import { cpSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, renameSync, rmSync, statSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { chromium } from 'playwright-core'
import { newAccount, registerAccount } from '../lib/accounts.mjs'
import { freePort } from '../lib/net.mjs'
import { repoRoot, terminate } from '../lib/process.mjs'
import { startServer } from '../lib/service.mjs'

export { newAccount } from '../lib/accounts.mjs'
export { waitFor } from '../lib/wait.mjs'

const CHROMIUM_FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
]

// The service origin is fixed at build time, but every stack has its own port. The interface
// is built once (per content of interface/) for a placeholder origin, and each stack gets a
// copy with the placeholder replaced by its own origin.
const PLACEHOLDER_ORIGIN = 'http://service-origin.tarnwell.invalid'
const BUILD_CACHE_PREFIX = 'tarnwell-browser-build-'

function interfaceFingerprint(interfaceDir) {
  const hash = createHash('sha256')
  const walk = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true }).sort((a, b) => a.name.localeCompare(b.name))) {
      if (entry.name === 'node_modules' || entry.name === 'dist') continue
      const path = join(dir, entry.name)
      if (entry.isDirectory()) walk(path)
      else {
        const { size, mtimeMs } = statSync(path)
        hash.update(`${path}\0${size}\0${mtimeMs}\n`)
      }
    }
  }
  walk(interfaceDir)
  return hash.digest('hex').slice(0, 16)
}

function cachedInterfaceBuild(interfaceDir) {
  const cacheDir = join(tmpdir(), BUILD_CACHE_PREFIX + interfaceFingerprint(interfaceDir))
  if (existsSync(join(cacheDir, 'index.html'))) return cacheDir
  for (const stale of readdirSync(tmpdir()).filter((name) => name.startsWith(BUILD_CACHE_PREFIX))) {
    rmSync(join(tmpdir(), stale), { recursive: true, force: true })
  }
  const staging = mkdtempSync(join(tmpdir(), 'tarnwell-browser-staging-'))
  const result = spawnSync('npx', ['vite', 'build', '--outDir', staging, '--emptyOutDir', '--logLevel', 'warn'], {
    cwd: interfaceDir,
    env: { ...process.env, VITE_SERVICE_ORIGIN: PLACEHOLDER_ORIGIN },
    encoding: 'utf8',
  })
  if (result.status !== 0) {
    rmSync(staging, { recursive: true, force: true })
    throw new Error(`interface build failed:\n${result.stdout}\n${result.stderr}`)
  }
  try {
    renameSync(staging, cacheDir)
  } catch {
    rmSync(staging, { recursive: true, force: true }) // another test process got there first
  }
  return cacheDir
}

function interfaceFor(origin, outDir, interfaceDir) {
  cpSync(cachedInterfaceBuild(interfaceDir), outDir, { recursive: true })
  let replaced = 0
  const assets = join(outDir, 'assets')
  for (const name of readdirSync(assets).filter((file) => file.endsWith('.js'))) {
    const text = readFileSync(join(assets, name), 'utf8')
    if (!text.includes(PLACEHOLDER_ORIGIN)) continue
    writeFileSync(join(assets, name), text.replaceAll(PLACEHOLDER_ORIGIN, origin))
    replaced += 1
  }
  if (replaced === 0) throw new Error('the interface build does not carry the service origin placeholder')
}

const running = new Set()

/**
 * Starts the browser edition. Options: accessTokenTtl (seconds) shortens the service's
 * access tokens; interfaceDir serves another copy of the interface's sources (a benchmark's
 * reference). Answers { origin, context, newPage(), api(), stop() }.
 */
export async function startStack({ accessTokenTtl, interfaceDir = join(repoRoot, 'interface') } = {}) {
  const root = mkdtempSync(join(tmpdir(), 'tarnwell-browser-'))
  const stack = { root, server: null, context: null }
  running.add(stack)
  try {
    const port = await freePort()
    const origin = `http://127.0.0.1:${port}`
    const webRoot = join(root, 'dist')
    const dataDir = join(root, 'data')
    mkdirSync(dataDir)
    interfaceFor(origin, webRoot, interfaceDir)
    stack.server = await startServer({ port, dataDir, webRoot, logFile: join(root, 'server.log'), accessTokenTtl })
    stack.context = await chromium.launchPersistentContext(join(root, 'chromium'), {
      executablePath: '/usr/bin/chromium',
      headless: true,
      args: CHROMIUM_FLAGS,
      viewport: { width: 1400, height: 900 },
      locale: 'zh-CN',
    })
    Object.assign(stack, {
      origin,
      newPage: () => stack.context.newPage(),
      api: (path, init = {}) =>
        fetch(`${origin}/api/v1${path}`, {
          ...init,
          headers: { 'Content-Type': 'application/json', ...init.headers },
        }),
      stop: () => stopStack(stack),
    })
    return stack
  } catch (error) {
    await stopStack(stack)
    throw error
  }
}

async function stopStack(stack) {
  if (!running.delete(stack)) return
  await stack.context?.close().catch(() => {})
  await terminate(stack.server)
  rmSync(stack.root, { recursive: true, force: true })
}

/** Stops every stack started in this process. */
export async function stop() {
  await Promise.all([...running].map(stopStack))
}

/**
 * Registers an account through the service and signs it in through the sign-in page,
 * leaving `page` on "/". Answers the account.
 */
export async function registerAndSignIn(page, stack, account = newAccount()) {
  await registerAccount(stack.origin, account)
  await signIn(page, stack, account)
  return account
}

/** Ends the session this browser holds and signs `account` in through the sign-in page. */
export async function switchAccount(page, stack, account) {
  await page.evaluate(() => localStorage.clear())
  await signIn(page, stack, account)
}

export async function signIn(page, stack, { account, password }) {
  await page.goto(`${stack.origin}/login`)
  await page.getByPlaceholder('账号或邮箱').fill(account)
  await page.getByPlaceholder('密码').fill(password)
  await page.getByRole('button', { name: '登录系统' }).click()
  await page.waitForURL(`${stack.origin}/`)
}

// A signed-in desktop session's surroundings: the companion service on the port the desktop
// interface was built for, a host with its own HOME, and the sign-in through the page.
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { after, before } from 'node:test'

import { requirePortFree } from '../lib/net.mjs'
import { terminate } from '../lib/process.mjs'
import { startServer } from '../lib/service.mjs'
import { ORIGIN, start } from './harness.mjs'

const SERVICE_PORT = 3000
export const SERVICE_ORIGIN = `http://127.0.0.1:${SERVICE_PORT}`

export const input = (placeholder) => `//input[@placeholder="${placeholder}"]`
export const button = (text) => `//button[normalize-space()="${text}"]`

/**
 * The service on its fixed port and a host with its own HOME, both on fresh directories
 * under one temporary root. `serviceOptions` go to the service (e.g. accessTokenTtl);
 * `prepareHome(home)` runs before the host starts, to lay out the user's folders.
 */
export function useDesktopStack(serviceOptions = {}, { prepareHome } = {}) {
  const stack = {}
  before(async () => {
    await requirePortFree(
      SERVICE_PORT,
      `port ${SERVICE_PORT} is taken; the desktop interface calls the service there, so stop whatever listens on it`,
    )
    stack.root = mkdtempSync(join(tmpdir(), 'tarnwell-session-'))
    stack.home = join(stack.root, 'home')
    mkdirSync(stack.home)
    prepareHome?.(stack.home)
    const dataDir = join(stack.root, 'service')
    mkdirSync(dataDir)
    stack.serviceLog = join(stack.root, 'service.log')
    stack.server = await startServer({ port: SERVICE_PORT, dataDir, logFile: stack.serviceLog, ...serviceOptions })
    stack.desktop = await start({ home: stack.home })
  })
  after(async () => {
    await stack.desktop?.stop()
    await terminate(stack.server)
    if (stack.root) rmSync(stack.root, { recursive: true, force: true })
  })
  return stack
}

// The service's request log: one "METHOD path status time" line per request.
export const requestsIn = (stack) => readFileSync(stack.serviceLog, 'utf8').split('\n')

export async function signIn(desktop, account) {
  await desktop.navigate(`${ORIGIN}/login`)
  await desktop.type(input('账号或邮箱'), account.account)
  await desktop.type(input('密码'), account.password)
  await desktop.click(button('登录系统'))
  await desktop.waitForUrl(`${ORIGIN}/`)
  await desktop.element(`//*[normalize-space()="${account.nickname}"]`)
}


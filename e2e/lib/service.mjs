// The companion service tarnwell-server of the build tree, on a loopback port.
import { spawn } from 'node:child_process'
import { existsSync, openSync, readFileSync } from 'node:fs'
import { buildProduct } from './process.mjs'
import { waitFor } from './wait.mjs'

/**
 * Starts the service and waits until it listens. Options: `webRoot` serves a built
 * interface, `accessTokenTtl` (seconds) shortens access tokens. Answers the child process;
 * its output goes to `logFile`.
 */
export async function startServer({ port, dataDir, logFile, webRoot, accessTokenTtl }) {
  const binary = buildProduct('tarnwell-server')
  if (!existsSync(binary)) throw new Error(`${binary} is missing; build it first (BUILD_DIR picks the build tree)`)
  const args = ['--port', String(port), '--data-dir', dataDir]
  if (webRoot !== undefined) args.push('--web-root', webRoot)
  if (accessTokenTtl !== undefined) args.push('--access-token-ttl', String(accessTokenTtl))
  const log = openSync(logFile, 'a')
  const server = spawn(binary, args, { stdio: ['ignore', log, log] })
  // Ready once this process reports its bound socket; an answer on the port could come
  // from another service that holds it.
  await waitFor(
    () => {
      if (server.exitCode !== null) throw new Error(`server exited: ${readFileSync(logFile, 'utf8')}`)
      return readFileSync(logFile, 'utf8').includes(`listening on http://127.0.0.1:${port}\n`)
    },
    { what: 'tarnwell-server' },
  )
  return server
}

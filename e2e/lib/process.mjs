// The programs of a build tree, and ending the child processes a test started.
import { once } from 'node:events'
import { dirname, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'

export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..')

/** A program of the build tree BUILD_DIR names (default "build"). */
export function buildProduct(name) {
  return resolve(repoRoot, process.env.BUILD_DIR ?? 'build', name)
}

/** Asks a child to end, kills it if it has not within three seconds, and waits for its exit. */
export async function terminate(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return
  const exited = once(child, 'exit')
  child.kill('SIGTERM')
  const timer = setTimeout(() => child.kill('SIGKILL'), 3000)
  await exited
  clearTimeout(timer)
}

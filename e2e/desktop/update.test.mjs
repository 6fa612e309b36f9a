// A full self-update inside the real host: a local HTTPS update server with a throw-away
// CA, a package signed with a throw-away minisign key, progress on a channel, the program
// file replaced, and the restart into the new version.
//
// A copy of the host runs from a temporary directory (the update replaces it), pointed at
// the local server through the TARNWELL_TEST_UPDATE_* variables that only the test host reads.
import assert from 'node:assert/strict'
import { createHash } from 'node:crypto'
import { once } from 'node:events'
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { createServer } from 'node:https'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { after, before, describe, test } from 'node:test'

import { inPage, invokeInPage } from './bridge_page.mjs'
import { ARCH, makeCertificates, makePackage, signPackage } from './update_fixture.mjs'
import { start, tarnwellBinary, waitFor } from './harness.mjs'

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex')

describe('self-update from a local HTTPS server', () => {
  let dir, appDir, executable, original, desktop, server, port
  const requests = []
  const served = { package: null }
  let pkg, signed, marker

  before(async () => {
    dir = mkdtempSync(join(tmpdir(), 'tarnwell-update-'))
    appDir = join(dir, 'app')
    mkdirSync(appDir)
    executable = join(appDir, 'tarnwell')
    copyFileSync(tarnwellBinary('tarnwell-update-testhost'), executable)
    chmodSync(executable, 0o755)
    original = sha256(readFileSync(executable))

    marker = join(dir, 'restarted')
    pkg = makePackage(dir, marker)
    signed = signPackage(dir, pkg)
    const { ca, key, cert } = makeCertificates(dir)

    server = createServer({ key, cert }, (request, response) => {
      requests.push(request.url)
      if (request.url === `/manifest/linux/${ARCH}/0.1.8`) {
        response.setHeader('content-type', 'application/json')
        response.end(JSON.stringify({
          version: '0.2.0',
          notes: '新版本说明',
          pub_date: '2025-05-01T08:00:00Z',
          platforms: { [`linux-${ARCH}`]: { url: `https://127.0.0.1:${port}/package`, signature: signed.signature } },
        }))
      } else if (request.url === '/package') {
        // Written in pieces so the host sees several chunks.
        const body = served.package
        response.setHeader('content-length', body.length)
        const pieces = [body.subarray(0, 50000), body.subarray(50000, 120000), body.subarray(120000)]
        const next = () => (pieces.length ? response.write(pieces.shift(), () => setTimeout(next, 20)) : response.end())
        next()
      } else {
        response.statusCode = 404
        response.end()
      }
    })
    server.listen(0, '127.0.0.1')
    await once(server, 'listening')
    port = server.address().port

    process.env.BUILD_DIR = appDir  // the harness starts the copy
    process.env.TARNWELL_TEST_UPDATE_ENDPOINT = `https://127.0.0.1:${port}/manifest/{{target}}/{{arch}}/{{current_version}}`
    process.env.TARNWELL_TEST_UPDATE_PUBKEY = signed.publicKey
    process.env.TARNWELL_TEST_UPDATE_CA_FILE = ca
    desktop = await start()
  })

  after(async () => {
    await desktop?.stop()
    server?.close()
    if (dir) rmSync(dir, { recursive: true, force: true })
  })

  test('the check finds the newer version for this target', async () => {
    const update = await invokeInPage(desktop, 'plugin:updater|check')
    assert.equal(update.currentVersion, '0.1.8')
    assert.equal(update.version, '0.2.0')
    assert.equal(update.body, '新版本说明')
    assert.equal(update.date, '2025-05-01T08:00:00Z')
    assert.equal(update.rawJson.version, '0.2.0')
    assert.ok(Number.isInteger(update.rid))
    assert.deepEqual(requests, [`/manifest/linux/${ARCH}/0.1.8`])
    await invokeInPage(desktop, 'plugin:resources|close', { rid: update.rid })
  })

  test('a released update cannot be installed', async () => {
    served.package = pkg
    const error = await inPage(
      desktop,
      `const update = await probe.invoke('plugin:updater|check')
       await probe.invoke('plugin:resources|close', { rid: update.rid })
       return probe.invoke('plugin:updater|download_and_install', { rid: update.rid, onEvent: probe.channel('released') })
         .then(() => 'installed', (e) => e.message)`,
    )
    assert.match(error, /更新信息已失效/)
    assert.equal(sha256(readFileSync(executable)), original)
  })

  test('a package changed by one byte is refused and the program stays as it was', async () => {
    served.package = Buffer.from(pkg)
    served.package[served.package.length - 2] ^= 1
    const error = await inPage(
      desktop,
      `const update = await probe.invoke('plugin:updater|check')
       return probe.invoke('plugin:updater|download_and_install', { rid: update.rid, onEvent: probe.channel('tampered') })
         .then(() => 'installed', (e) => e.message)`,
    )
    assert.equal(error, '更新包签名无效')
    assert.equal(sha256(readFileSync(executable)), original)
  })

  test('downloads with progress in order, replaces the program and restarts into it', async () => {
    served.package = pkg
    const messages = await inPage(
      desktop,
      `const update = await probe.invoke('plugin:updater|check')
       await probe.invoke('plugin:updater|download_and_install', { rid: update.rid, onEvent: probe.channel('install') })
       return probe.channels.install`,
    )
    assert.deepEqual(messages.map((m) => m.index), messages.map((_, i) => i))
    const events = messages.map((m) => m.message)
    assert.deepEqual(events[0], { event: 'Started', data: { contentLength: pkg.length } })
    assert.deepEqual(events.at(-1), { event: 'Finished' })
    const progress = events.slice(1, -1)
    assert.ok(progress.length >= 2, `${progress.length} progress messages`)
    assert.ok(progress.every((e) => e.event === 'Progress'))
    assert.equal(progress.reduce((sum, e) => sum + e.data.chunkLength, 0), pkg.length)

    assert.equal(sha256(readFileSync(executable)), sha256(pkg))

    const pid = desktop.hostPid()
    const argsBefore = readFileSync(join(desktop.dir, 'tarnwell.args'), 'utf8').trim().split('\n')
    await desktop.executeScript("window.__bridgeProbe.invoke('plugin:process|restart'); return true").catch(() => {})
    await waitFor(() => existsSync(marker) && readFileSync(marker, 'utf8').split('\n').length > 2, { what: 'the restart' })
    const [version, restartedPid, ...args] = readFileSync(marker, 'utf8').trim().split('\n')
    assert.equal(version, '0.2.0')
    assert.equal(Number(restartedPid), pid, 'the same process re-executed itself')
    assert.deepEqual(args, argsBefore)
    assert.equal(await desktop.waitForExit(), 0)
  })
})

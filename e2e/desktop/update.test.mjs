// A full self-update inside the real host: a local HTTPS update server with a throw-away
// CA, a package signed with a throw-away minisign key, progress on a channel, the program
// file replaced, and the restart into the new version.
//
// A copy of the host runs from a temporary directory (the update replaces it), pointed at
// the local server through the TARNWELL_TEST_UPDATE_* variables that only the test host reads.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { createHash } from 'node:crypto'
import { once } from 'node:events'
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { createServer } from 'node:https'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { after, before, describe, test } from 'node:test'

import { inPage, invokeInPage } from './bridge_page.mjs'
import { start, tarnwellBinary, waitFor } from './harness.mjs'

const ARCH = { x64: 'x86_64', arm64: 'aarch64' }[process.arch] ?? process.arch
const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex')

function run(command, args, cwd) {
  execFileSync(command, args, { cwd, stdio: 'pipe' })
}

// A CA and a certificate for 127.0.0.1 that it signed.
function makeCertificates(dir) {
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes']
  run('openssl', ['req', '-x509', ...ec, '-keyout', 'ca.key', '-out', 'ca.pem', '-days', '1', '-subj', '/CN=Tarnwell Test CA'], dir)
  run('openssl', ['req', ...ec, '-keyout', 'server.key', '-out', 'server.csr', '-subj', '/CN=127.0.0.1'], dir)
  writeFileSync(
    join(dir, 'server.ext'),
    'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n',
  )
  run('openssl', ['x509', '-req', '-in', 'server.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial',
    '-out', 'server.pem', '-days', '1', '-extfile', 'server.ext'], dir)
  return { ca: join(dir, 'ca.pem'), key: readFileSync(join(dir, 'server.key')), cert: readFileSync(join(dir, 'server.pem')) }
}

// The "new version", a program for this machine as the installer demands: records that it ran,
// its process id and its arguments, then ends. The padding makes the download come in chunks.
function makePackage(dir, marker) {
  writeFileSync(
    join(dir, 'new-version.c'),
    `#include <stdio.h>
#include <unistd.h>
static const char padding[200000] = {1};
int main(int argc, char** argv) {
  FILE* marker = fopen(${JSON.stringify(marker)}, "w");
  fprintf(marker, "0.2.0\\n%d\\n", (int)getpid());
  for (int i = 1; i < argc; ++i) fprintf(marker, "%s\\n", argv[i]);
  fclose(marker);
  return padding[0] - 1;
}
`,
  )
  run('cc', ['-O0', '-o', 'new-version', 'new-version.c'], dir)
  return readFileSync(join(dir, 'new-version'))
}

function signPackage(dir, bytes) {
  run('minisign', ['-G', '-W', '-p', 'key.pub', '-s', 'key.sec'], dir)
  writeFileSync(join(dir, 'package'), bytes)
  run('minisign', ['-S', '-s', 'key.sec', '-m', 'package', '-t', 'tarnwell 0.2.0'], dir)
  return {
    publicKey: readFileSync(join(dir, 'key.pub')).toString('base64'),
    signature: readFileSync(join(dir, 'package.minisig')).toString('base64'),
  }
}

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

// Upload and download of a 200 MB file through the service on loopback to local storage, beside
// `cp` of the same file in the same run, with the service's peak resident memory.
// Usage: node bench/document-transfer.mjs   (BUILD_DIR picks the build tree)
import { execFileSync } from 'node:child_process'
import { createReadStream, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { Readable } from 'node:stream'
import { newAccount, registerAccount } from '../lib/accounts.mjs'
import { freePort } from '../lib/net.mjs'
import { terminate } from '../lib/process.mjs'
import { startServer } from '../lib/service.mjs'

const SIZE = 200 * 1024 * 1024
const dir = mkdtempSync(join(tmpdir(), 'tarnwell-transfer-'))
const source = join(dir, 'big.bin')
const chunk = Buffer.alloc(1024 * 1024, 7)
writeFileSync(source, '')
for (let i = 0; i < SIZE / chunk.length; i += 1) writeFileSync(source, chunk, { flag: 'a' })

const seconds = (start) => Number(process.hrtime.bigint() - start) / 1e9
const rate = (s) => `${(SIZE / 1024 / 1024 / s).toFixed(0)} MB/s`
const peakKib = (pid) => Number(/VmHWM:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1])

let start = process.hrtime.bigint()
execFileSync('cp', [source, join(dir, 'copy.bin')])
const cpSeconds = seconds(start)

const port = await freePort()
// The service reads its upload limit from the environment it inherits.
process.env.TARNWELL_SERVER_UPLOAD_LIMIT = '300M'
const server = await startServer({ port, dataDir: join(dir, 'data'), logFile: join(dir, 'server.log') })
try {
  const origin = `http://127.0.0.1:${port}`
  const account = newAccount('bench')
  await registerAccount(origin, account)
  const login = await (await fetch(`${origin}/api/v1/auth/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ account: account.account, password: account.password }),
  })).json()
  const auth = { Authorization: `Bearer ${login.data.accessToken}` }
  const baseline = peakKib(server.pid)

  const boundary = 'tarnwell-bench-boundary'
  const head = `--${boundary}\r\nContent-Disposition: form-data; name="title"\r\n\r\n基准\r\n--${boundary}\r\nContent-Disposition: form-data; name="file"; filename="big.bin"\r\nContent-Type: application/octet-stream\r\n\r\n`
  const tail = `\r\n--${boundary}--\r\n`
  async function* body() {
    yield Buffer.from(head)
    yield* createReadStream(source)
    yield Buffer.from(tail)
  }
  start = process.hrtime.bigint()
  const uploaded = await fetch(`${origin}/api/v1/documents/upload`, {
    method: 'POST',
    headers: { ...auth, 'Content-Type': `multipart/form-data; boundary=${boundary}`, 'Content-Length': String(Buffer.byteLength(head) + SIZE + Buffer.byteLength(tail)) },
    body: Readable.toWeb(Readable.from(body())),
    duplex: 'half',
  })
  const uploadSeconds = seconds(start)
  const doc = (await uploaded.json()).data
  if (!uploaded.ok) throw new Error(`upload refused: ${uploaded.status}`)

  start = process.hrtime.bigint()
  const answer = await fetch(`${origin}/api/v1/documents/${doc.id}/content?download=true`, { headers: auth })
  let received = 0
  for await (const part of answer.body) received += part.length
  const downloadSeconds = seconds(start)
  if (received !== SIZE || statSync(source).size !== SIZE) throw new Error(`received ${received} bytes`)

  console.log(`cp 200 MB                 ${cpSeconds.toFixed(2)} s  ${rate(cpSeconds)}`)
  console.log(`upload 200 MB (loopback)  ${uploadSeconds.toFixed(2)} s  ${rate(uploadSeconds)}`)
  console.log(`download 200 MB           ${downloadSeconds.toFixed(2)} s  ${rate(downloadSeconds)}`)
  console.log(`service peak RSS          ${(peakKib(server.pid) / 1024).toFixed(1)} MiB (before transfers ${(baseline / 1024).toFixed(1)} MiB)`)
} finally {
  await terminate(server)
  rmSync(dir, { recursive: true, force: true })
}

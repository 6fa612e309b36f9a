// Upload and download of a 200 MB file through the service on loopback to local storage, beside
// `cp` of the same file and `cp` made durable (dd conv=fsync) in the same run, with the service's
// peak resident memory. curl is the client, so the figures are the service's and not a slow client's;
// the download goes to /dev/null (checked once against the source).
// Usage: node bench/document-transfer.mjs [rounds]   (BUILD_DIR picks the build tree)
import { execFileSync, spawn } from 'node:child_process'
import { once } from 'node:events'
import { randomBytes } from 'node:crypto'
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { newAccount, registerAccount } from '../lib/accounts.mjs'
import { freePort } from '../lib/net.mjs'
import { terminate } from '../lib/process.mjs'
import { startServer } from '../lib/service.mjs'

const SIZE = 200 * 1024 * 1024
const MB = SIZE / 1024 / 1024
const rounds = Number(process.argv[2] ?? 3)
const dir = mkdtempSync(join(tmpdir(), 'tarnwell-transfer-'))
const source = join(dir, 'big.bin')
// Random bytes hold carriage returns and dashes, so the body parser meets boundary look-alikes.
const chunk = randomBytes(1024 * 1024)
writeFileSync(source, '')
for (let i = 0; i < MB; i += 1) writeFileSync(source, chunk, { flag: 'a' })

const seconds = (start) => Number(process.hrtime.bigint() - start) / 1e9
const peakKib = (pid) => Number(/VmHWM:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1])
// The service's processor time (user + system) so far, in seconds: steadier than wall time on a busy machine.
const cpuSeconds = (pid) => {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ')
  return (Number(fields[11]) + Number(fields[12])) / 100
}
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]

function timed(run) {
  const start = process.hrtime.bigint()
  run()
  return seconds(start)
}

// Runs curl with the access token on its standard input, never on its command line.
async function curl(args, token) {
  const child = spawn('curl', ['--silent', '--show-error', '--fail', '-H', '@-', ...args], {
    stdio: ['pipe', 'pipe', 'inherit'],
  })
  child.stdin.end(`Authorization: Bearer ${token}\n`)
  const output = []
  child.stdout.on('data', (data) => output.push(data))
  const start = process.hrtime.bigint()
  const [code] = await once(child, 'exit')
  const elapsed = seconds(start)
  if (code !== 0) throw new Error(`curl ${args[0]} failed with ${code}`)
  return { elapsed, output: Buffer.concat(output).toString() }
}

const copy = join(dir, 'copy.bin')
const figures = { cp: [], cpSync: [], upload: [], download: [], uploadCpu: [], downloadCpu: [] }
const port = await freePort()
// The service reads its upload limit from the environment it inherits.
process.env.TARNWELL_SERVER_UPLOAD_LIMIT = '300M'
const server = await startServer({ port, dataDir: join(dir, 'data'), logFile: join(dir, 'server.log') })
let baseline = 0
try {
  const origin = `http://127.0.0.1:${port}`
  const account = newAccount('bench')
  await registerAccount(origin, account)
  const login = await (await fetch(`${origin}/api/v1/auth/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ account: account.account, password: account.password }),
  })).json()
  const token = login.data.accessToken
  baseline = peakKib(server.pid)

  for (let round = 0; round < rounds; round += 1) {
    rmSync(copy, { force: true })
    figures.cp.push(timed(() => execFileSync('cp', [source, copy])))
    rmSync(copy, { force: true })
    figures.cpSync.push(timed(() => execFileSync('dd', [`if=${source}`, `of=${copy}`, 'bs=1M', 'conv=fsync', 'status=none'])))
    rmSync(copy, { force: true })

    let cpu = cpuSeconds(server.pid)
    const upload = await curl(
      ['-H', 'Expect:', '-F', 'title=基准', '-F', `file=@${source};type=application/octet-stream`,
        `${origin}/api/v1/documents/upload`],
      token,
    )
    figures.upload.push(upload.elapsed)
    figures.uploadCpu.push(cpuSeconds(server.pid) - cpu)
    const id = JSON.parse(upload.output).data.id
    const content = `${origin}/api/v1/documents/${id}/content?download=true`
    // Timed into /dev/null: writing a 200 MB copy would time the client's disk, not the service.
    cpu = cpuSeconds(server.pid)
    figures.download.push((await curl(['-o', '/dev/null', content], token)).elapsed)
    figures.downloadCpu.push(cpuSeconds(server.pid) - cpu)
    if (round === 0) {
      await curl(['-o', copy, content], token)
      if (statSync(copy).size !== SIZE || !readFileSync(copy).equals(readFileSync(source))) {
        throw new Error('the downloaded file differs from the uploaded one')
      }
      rmSync(copy, { force: true })
    }
    await curl(['-X', 'DELETE', `${origin}/api/v1/documents/${id}`], token)
  }
} finally {
  const peak = server.exitCode === null ? peakKib(server.pid) : 0
  await terminate(server)
  rmSync(dir, { recursive: true, force: true })
  if (figures.download.length === rounds) {
    const rate = (s) => MB / s
    const cp = median(figures.cp)
    const cpSync = median(figures.cpSync)
    const line = (label, values, reference) => {
      const s = median(values)
      const ratios = reference ? `  ${(cp / s).toFixed(2)}× cp  ${(cpSync / s).toFixed(2)}× cp+fsync` : ''
      const all = values.map((v) => v.toFixed(2)).join(' ')
      console.log(`${label.padEnd(36)}${s.toFixed(2)} s  ${rate(s).toFixed(0).padStart(5)} MB/s${ratios}   (rounds: ${all})`)
    }
    console.log(`200 MB, median of ${rounds} rounds`)
    line('cp', figures.cp, false)
    line('cp + fsync (dd conv=fsync)', figures.cpSync, false)
    line('upload (loopback, durable)', figures.upload, true)
    line('download (loopback, to /dev/null)', figures.download, true)
    console.log(`${'service CPU per upload'.padEnd(36)}${median(figures.uploadCpu).toFixed(2)} s`)
    console.log(`${'service CPU per download'.padEnd(36)}${median(figures.downloadCpu).toFixed(2)} s`)
    console.log(`${'service peak RSS'.padEnd(36)}${(peak / 1024).toFixed(1)} MiB (before transfers ${(baseline / 1024).toFixed(1)} MiB)`)
  }
}

// Password vault against the real service: one unlock (second-password check and key unwrap,
// two argon2id runs) and listing 1,000 entries after unlocking (each opened on the way out),
// beside a sign-in (one argon2id run) as the reference measured in the same run.
// Run from e2e/: BUILD_DIR=<build tree> node bench/vault.mjs
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { newAccount, registerAccount } from '../lib/accounts.mjs'
import { freePort } from '../lib/net.mjs'
import { terminate } from '../lib/process.mjs'
import { startServer } from '../lib/service.mjs'

const ENTRIES = 1000
const ROUNDS = 7
const SECOND_PASSWORD = 'bench-second-pass'

function summary(name, samples) {
  const sorted = [...samples].sort((a, b) => a - b)
  const mean = samples.reduce((sum, v) => sum + v, 0) / samples.length
  console.log(
    `${name.padEnd(36)} n=${String(samples.length).padStart(2)}  mean ${mean.toFixed(1)} ms  median ${sorted[Math.floor(sorted.length / 2)].toFixed(1)} ms  max ${sorted.at(-1).toFixed(1)} ms`,
  )
}

async function timed(call) {
  const start = performance.now()
  const answer = await call()
  if (!answer.ok) throw new Error(`refused: ${answer.status} ${await answer.text()}`)
  await answer.arrayBuffer()
  return performance.now() - start
}

const root = mkdtempSync(join(tmpdir(), 'tarnwell-vault-bench-'))
const port = await freePort()
const origin = `http://127.0.0.1:${port}`
const server = await startServer({ port, dataDir: join(root, 'data'), logFile: join(root, 'server.log') })
try {
  const account = newAccount('vault')
  await registerAccount(origin, account)
  const call = (path, { token, vaultToken, ...init } = {}) =>
    fetch(`${origin}/api/v1${path}`, {
      ...init,
      headers: {
        'Content-Type': 'application/json',
        ...(token ? { Authorization: `Bearer ${token}` } : {}),
        ...(vaultToken ? { 'x-password-vault-token': vaultToken } : {}),
      },
    })
  const signIn = () =>
    call('/auth/login', { method: 'POST', body: JSON.stringify({ account: account.account, password: account.password }) })
  const token = (await (await signIn()).json()).data.accessToken
  const setup = await call('/password-vault/secondary-password/setup', {
    method: 'POST',
    token,
    body: JSON.stringify({ password: SECOND_PASSWORD }),
  })
  const vaultToken = (await setup.json()).data.token
  for (let i = 0; i < ENTRIES; i += 1) {
    const body = { siteName: `站点 ${i}`, websiteUrl: `https://site${i}.example.com`, accountName: `user${i}@example.com`, password: `pw-${i}-secret`, note: `第 ${i} 个账号的备注` }
    await call('/password-vault', { method: 'POST', token, vaultToken, body: JSON.stringify(body) })
  }

  const signIns = [], unlocks = [], lists = []
  for (let round = 0; round < ROUNDS; round += 1) {
    signIns.push(await timed(signIn))
    unlocks.push(
      await timed(() =>
        call('/password-vault/secondary-password/verify', { method: 'POST', token, body: JSON.stringify({ password: SECOND_PASSWORD }) }),
      ),
    )
    lists.push(await timed(() => call('/password-vault', { token, vaultToken })))
  }
  summary('sign-in (reference, 1 argon2id)', signIns)
  summary('unlock (verify + unwrap, 2 argon2id)', unlocks)
  summary(`list ${ENTRIES} entries after unlock`, lists)
} finally {
  await terminate(server)
  rmSync(root, { recursive: true, force: true })
}

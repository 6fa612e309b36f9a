// Accounts for the tests, registered straight with the companion service.

let accountSerial = 0

/** A fresh account that passes every registration rule. */
export function newAccount(prefix = 'user') {
  accountSerial += 1
  const account = `${prefix}_${process.pid}_${accountSerial}`
  return { email: `${account}@example.cn`, account, nickname: `测试${accountSerial}`, password: 'secret-pass-1' }
}

/** Registers `account` with the service at `origin`; throws when the service refuses it. */
export async function registerAccount(origin, account) {
  const answer = await fetch(`${origin}/api/v1/auth/register`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(account),
  })
  if (!answer.ok) throw new Error(`registration refused: ${answer.status} ${await answer.text()}`)
}

// Note wall in Chromium against the real service: opening /notes with 1,000 notes (route,
// fetch, first render) and one drag reorder until the service has saved it, each beside the
// same measurement for a wall of 10 notes as the reference.
// Run from e2e/: BUILD_DIR=<build tree> node bench/note-wall.mjs
import { newAccount, registerAndSignIn, startStack, switchAccount } from '../browser/harness.mjs'
import { registerAccount } from '../lib/accounts.mjs'
import { summary } from './figures.mjs'

const LARGE = 1000
const SMALL = 10
const ROUNDS = 5

async function fillWall(stack, page, count) {
  const token = await page.evaluate(() => localStorage.getItem('accessToken'))
  for (let i = 0; i < count; i += 1) {
    const answer = await stack.api('/notes', {
      method: 'POST',
      headers: { Authorization: `Bearer ${token}` },
      body: JSON.stringify({ content: `便签 ${i}\n第 ${i} 张的内容，记录会议摘要与待补事项`, pinned: i % 10 === 0 }),
    })
    if (answer.status >= 300) throw new Error(`note creation refused: ${answer.status}`)
  }
}

async function measureOpen(page) {
  const samples = []
  for (let round = 0; round < ROUNDS; round += 1) {
    await page.getByRole('button', { name: '指挥大厅' }).click()
    await page.waitForURL(/\/$/)
    samples.push(
      await page.evaluate(async () => {
        const start = performance.now()
        document.querySelector('.sidebar-entry[aria-label="便签墙"]').click()
        while (!document.querySelector('[data-note-card-id]')) await new Promise((resolve) => setTimeout(resolve, 0))
        void document.body.offsetHeight
        return performance.now() - start
      }),
    )
  }
  return samples
}

/** Drags the second unpinned sheet above the first and waits for the saved answer. */
async function measureReorder(page) {
  const samples = []
  for (let round = 0; round < ROUNDS; round += 1) {
    // The loading mask fades out after the wall is drawn and takes the pointer until it is gone.
    await page.locator('.el-loading-mask').waitFor({ state: 'detached' })
    // The wall shows a page of sheets at a time, pinned ones first: scroll until two unpinned show.
    const unpinned = page.locator('[data-note-pinned="false"]')
    while ((await unpinned.count()) < 2) {
      await page.evaluate(() => document.querySelector('.wall-more')?.scrollIntoView())
      await page.waitForTimeout(50)
    }
    await unpinned.first().scrollIntoViewIfNeeded()
    const first = await unpinned.nth(0).boundingBox()
    const second = await unpinned.nth(1).boundingBox()
    const start = { x: second.x + second.width / 2, y: second.y + second.height - 12 }
    await page.mouse.move(start.x, start.y)
    await page.mouse.down()
    await page.mouse.move(start.x + 4, start.y + 4, { steps: 2 })
    await page.mouse.move(first.x + first.width / 2, first.y - 4, { steps: 8 })
    const saved = page.waitForResponse((response) => response.url().endsWith('/api/v1/notes/reorder'))
    const began = await page.evaluate(() => performance.now())
    await page.mouse.up()
    await saved
    samples.push((await page.evaluate(() => performance.now())) - began)
    await page.locator('.el-message').last().waitFor({ state: 'detached', timeout: 10000 }).catch(() => {})
  }
  return samples
}

const stack = await startStack()
try {
  const page = await stack.newPage()
  const small = await registerAndSignIn(page, stack, newAccount())
  await fillWall(stack, page, SMALL)
  const large = newAccount()
  await registerAccount(stack.origin, large)
  await switchAccount(page, stack, large)
  await fillWall(stack, page, LARGE)

  for (const [label, account] of [
    [`${SMALL} notes (reference)`, small],
    [`${LARGE} notes`, large],
  ]) {
    await switchAccount(page, stack, account)
    summary(`open /notes, ${label}`, await measureOpen(page))
    summary(`drag reorder until saved, ${label}`, await measureReorder(page))
  }
} finally {
  await stack.stop()
}

// The work assistant in the browser edition with the built-in provider: two to-dos from one
// sentence (streamed, then created from their cards), today's report generated and copied, and
// the conversation found again in the session drawer after a reload.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { registerAndSignIn, startStack, stop, waitFor } from './harness.mjs'

after(stop)

const TWO_TASKS = '帮我创建两个待办：明天上午10点前提交周报；后天下午3点联系供应商确认报价'

async function toast(page, text) {
  await page.locator('.el-message', { hasText: text }).last().waitFor()
}

async function send(page, text) {
  const composer = page.getByPlaceholder('例如：帮我安排明天下午 3 点跟客户确认方案，或者生成本周周报草稿')
  await composer.fill(text)
  await composer.press('Enter')
}

describe('work assistant', () => {
  let stack
  let page

  before(async () => {
    stack = await startStack()
    page = await stack.newPage()
    // Record what is copied instead of touching the system clipboard.
    await page.addInitScript(() => {
      window.__copied = []
      Object.defineProperty(navigator, 'clipboard', {
        value: { writeText: async (text) => void window.__copied.push(text) },
      })
    })
    await registerAndSignIn(page, stack)
  })

  test('two to-dos in one sentence stream in, become two cards and are created', async () => {
    await page.goto(`${stack.origin}/assistant`)
    await page.getByText('直接告诉我你要处理的事情').waitFor()
    // Every text the pending bubble shows while the reply streams.
    await page.evaluate(() => {
      window.__pendingTexts = []
      new MutationObserver(() => {
        const text = document.querySelector('.thread-content.is-pending')?.textContent?.trim()
        if (text && window.__pendingTexts.at(-1) !== text) window.__pendingTexts.push(text)
      }).observe(document.body, { subtree: true, childList: true, characterData: true })
    })
    await send(page, TWO_TASKS)
    const cards = page.locator('.draft-card', { hasText: '待确认待办' })
    await waitFor(async () => (await cards.count()) === 2, { what: 'two task draft cards' })
    const deltas = await page.evaluate(() => window.__pendingTexts.filter((t) => t !== '正在努力理解你的需求...'))
    assert.ok(deltas.length >= 2, `several deltas shown, saw ${JSON.stringify(deltas)}`)
    assert.ok(deltas.at(-1).length > deltas[0].length)
    assert.deepEqual(await cards.locator('input[maxlength="200"]').evaluateAll((inputs) => inputs.map((i) => i.value)), [
      '提交周报',
      '联系供应商确认报价',
    ])

    for (let i = 0; i < 2; i++) {
      await page.locator('.draft-card').getByRole('button', { name: '确认创建待办' }).first().click()
      await waitFor(async () => (await page.locator('.draft-card', { hasText: '待办已创建' }).count()) === i + 1, {
        what: `${i + 1} created cards`,
      })
    }
    await toast(page, '待办已创建')
    assert.equal(await page.getByRole('button', { name: '已创建' }).count(), 2)
    // The session is saved shortly after its last change; leaving the page sooner would drop that save.
    const token = await page.evaluate(() => localStorage.getItem('accessToken'))
    await waitFor(async () => {
      const answer = await stack.api('/assistant/sessions', { headers: { Authorization: `Bearer ${token}` } })
      const [session] = (await answer.json()).data
      return session?.thread.some((message) => message.drafts?.filter((draft) => draft.created).length === 2)
    }, { what: 'the session saved with both to-dos created' })

    await page.goto(`${stack.origin}/todos`)
    const titles = page.locator('.todo-column__content[data-drop-status="todo"] .task-card__title')
    await waitFor(async () => (await titles.count()) === 2, { what: 'two to-dos in the todo center' })
    assert.deepEqual((await titles.allTextContents()).sort(), ['提交周报', '联系供应商确认报价'].sort())
  })

  test("today's report is generated from its request and copied as Markdown", async () => {
    await page.goto(`${stack.origin}/assistant`)
    await page.locator('.draft-card', { hasText: '待办已创建' }).first().waitFor()
    await send(page, '生成今天的日报')
    const request = page.locator('.draft-card', { hasText: '待确认报告请求' })
    await request.waitFor()
    await request.getByRole('button', { name: '确认生成报告' }).click()
    await toast(page, '日报已生成')
    const report = page.locator('.report-draft')
    await report.waitFor()
    await report.getByRole('button', { name: '复制' }).click()
    await toast(page, '报告草稿已复制')
    const copied = await page.evaluate(() => window.__copied)
    assert.equal(copied.length, 1)
    assert.match(copied[0], /^# 个人工作日报\n/)
    assert.match(copied[0], /## 后续计划\n\n- 「提交周报」/)
  })

  test('after a reload the session is current and listed in the drawer', async () => {
    const token = await page.evaluate(() => localStorage.getItem('accessToken'))
    await waitFor(async () => {
      const answer = await stack.api('/assistant/sessions', { headers: { Authorization: `Bearer ${token}` } })
      const [session] = (await answer.json()).data
      return session?.thread.some((message) => message.reportDraft)
    }, { what: 'the session saved with its report' })
    await page.reload()
    await page.locator('.report-draft').waitFor()
    await page.getByRole('button', { name: '会话', exact: true }).click()
    const rows = page.locator('.session-row')
    await rows.first().waitFor()
    assert.equal(await rows.count(), 1)
    const row = await rows.first().textContent()
    assert.match(row, /帮我创建两个待办：明天上午10点前提交周报；\.\.\./)
    assert.match(row, /当前/)
    assert.match(row, /2 轮对话/)
    assert.match(row, /含结果/)
    await page.getByRole('button', { name: '关闭会话侧边栏' }).click()
    assert.equal(await rows.count(), 0)
  })
})

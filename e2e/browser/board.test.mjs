// The calendar board in the browser edition: a task dragged to another day with real pointer
// events keeps its time of day and stays there after a reload; a to-do created on a day from
// the calendar; a task marked done leaves the open board.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { registerAndSignIn, startStack, stop, waitFor } from './harness.mjs'

after(stop)

const pad = (n) => String(n).padStart(2, '0')
const keyOf = (date) => `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`
const day = (page, key) => page.locator(`.calendar-day[data-date-key="${key}"]`)
const chip = (page, title) => page.locator('.calendar-chip', { hasText: title })

async function toast(page, text) {
  await page.locator('.el-message', { hasText: text }).last().waitFor()
}

async function settledBox(locator) {
  let last = null
  return waitFor(async () => {
    const box = await locator.boundingBox()
    const settled = box && last && ['x', 'y', 'width', 'height'].every((key) => box[key] === last[key])
    last = box
    return settled ? box : null
  }, { interval: 150, what: 'element to stand still' })
}

async function dragTo(page, from, to) {
  const start = await settledBox(from)
  const end = await settledBox(to)
  const target = { x: end.x + end.width / 2, y: end.y + end.height - 12 }
  await page.mouse.move(start.x + start.width / 2, start.y + start.height / 2)
  await page.mouse.down()
  await page.mouse.move(start.x + start.width / 2 + 4, start.y + start.height / 2 + 4, { steps: 2 })
  await page.mouse.move(target.x, target.y, { steps: 12 })
  await page.mouse.up()
}

describe('calendar board', () => {
  let stack
  let page
  let token
  const today = new Date()
  // Both days lie in the current month, so the month grid shows them without navigation.
  const fromDay = new Date(today.getFullYear(), today.getMonth(), today.getDate() <= 14 ? 20 : 5, 14, 20, 5)
  const toDay = new Date(fromDay.getFullYear(), fromDay.getMonth(), fromDay.getDate() + 2)

  const tasks = async () => {
    const answer = await stack.api('/tasks', { headers: { Authorization: `Bearer ${token}` } })
    return (await answer.json()).data
  }

  before(async () => {
    stack = await startStack()
    page = await stack.newPage()
    await registerAndSignIn(page, stack)
    token = await page.evaluate(() => localStorage.getItem('accessToken'))
    for (const [title, dueDate] of [['拖动我', fromDay], ['完成我', fromDay]]) {
      const answer = await stack.api('/tasks', {
        method: 'POST',
        headers: { Authorization: `Bearer ${token}` },
        body: JSON.stringify({ title, priority: 'medium', status: 'todo', dueDate: dueDate.toISOString() }),
      })
      assert.equal(answer.ok, true)
    }
  })

  test('a task dragged to another day gets that day at the same time, after a reload too', async () => {
    await page.goto(`${stack.origin}/board`)
    await chip(page, '拖动我').waitFor()
    await dragTo(page, chip(page, '拖动我'), day(page, keyOf(toDay)))
    await toast(page, '任务日期已更新')
    await day(page, keyOf(toDay)).locator('.calendar-chip', { hasText: '拖动我' }).waitFor()
    const moved = (await tasks()).find((task) => task.title === '拖动我')
    const due = new Date(moved.due_date)
    assert.equal(keyOf(due), keyOf(toDay))
    assert.deepEqual([due.getHours(), due.getMinutes(), due.getSeconds()], [14, 20, 5])
    await page.reload()
    await day(page, keyOf(toDay)).locator('.calendar-chip', { hasText: '拖动我' }).waitFor()
    assert.equal(await day(page, keyOf(fromDay)).locator('.calendar-chip', { hasText: '拖动我' }).count(), 0)
  })

  test('double-clicking a day creates a to-do due that day', async () => {
    await page.goto(`${stack.origin}/board`)
    const target = new Date(toDay.getFullYear(), toDay.getMonth(), toDay.getDate() + 1)
    await day(page, keyOf(target)).locator('.month-grid__date').dblclick()
    const dialog = page.getByRole('dialog', { name: '新建待办' })
    await dialog.getByPlaceholder('请输入任务标题').fill('日历上新建')
    await dialog.getByRole('button', { name: '创建' }).click()
    await toast(page, '待办创建成功')
    await day(page, keyOf(target)).locator('.calendar-chip', { hasText: '日历上新建' }).waitFor()
    const created = (await tasks()).find((task) => task.title === '日历上新建')
    assert.equal(keyOf(new Date(created.due_date)), keyOf(target))
  })

  test('"标记完成" marks a task done and it leaves the open board', async () => {
    await page.goto(`${stack.origin}/board`)
    await day(page, keyOf(fromDay)).click()
    const row = page.locator('.side-row', { hasText: '完成我' })
    await row.getByRole('button', { name: '标记完成' }).click()
    await toast(page, '任务已完成')
    await waitFor(async () => (await chip(page, '完成我').count()) === 0, { what: 'the chip to leave the board' })
    assert.equal((await tasks()).find((task) => task.title === '完成我').status, 'done')
  })
})

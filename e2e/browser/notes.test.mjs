// The note wall in the browser edition: creating, pinning, dragging within a group with real
// pointer events, and an in-place edit that survives a reload right after typing.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { registerAndSignIn, startStack, stop, waitFor } from './harness.mjs'

after(stop)

const sheets = (page) => page.locator('[data-note-card-id]')
const sheetTitled = (page, title) => page.locator('[data-note-card-id]', { has: page.locator('.sheet-title', { hasText: title }) })
const titles = (page) => page.locator('[data-note-card-id] .sheet-title').allTextContents()

async function toast(page, text) {
  await page.locator('.el-message', { hasText: text }).last().waitFor()
}

async function createNote(page, text) {
  await page.getByPlaceholder('把临时想法、提醒事项、地址或会议摘要写在这里...').fill(text)
  await page.getByRole('button', { name: '保存到右侧' }).click()
  await toast(page, '便签已保存')
  await sheetTitled(page, text.split('\n')[0]).waitFor()
}

/** Presses on the sheet, moves in small steps to the point and releases, as a hand would. */
async function dragSheetTo(page, sheet, target) {
  const box = await sheet.boundingBox()
  const start = { x: box.x + box.width / 2, y: box.y + box.height - 12 }
  await page.mouse.move(start.x, start.y)
  await page.mouse.down()
  await page.mouse.move(start.x + 4, start.y + 4, { steps: 2 })
  await page.mouse.move(target.x, target.y, { steps: 15 })
  await page.mouse.up()
}

describe('note wall', () => {
  let stack
  let page
  const reorders = []

  before(async () => {
    stack = await startStack()
    page = await stack.newPage()
    await registerAndSignIn(page, stack)
    page.on('request', (request) => {
      if (new URL(request.url()).pathname === '/api/v1/notes/reorder') reorders.push(JSON.parse(request.postData()))
    })
    await page.goto(`${stack.origin}/notes`)
    await page.getByRole('heading', { name: '便签墙', exact: true }).waitFor()
  })

  test('three notes, one pinned, stand pinned first and newest first', async () => {
    await page.getByText('还没有已保存的便签，先从左侧写第一张。').waitFor()
    await createNote(page, '第一张\n买牛奶')
    await createNote(page, '第二张')
    await createNote(page, '第三张')
    assert.deepEqual(await titles(page), ['第三张', '第二张', '第一张'])

    await sheetTitled(page, '第一张').getByRole('button', { name: '置顶' }).click()
    await toast(page, '已置顶便签')
    await waitFor(async () => (await titles(page))[0] === '第一张', { what: 'pinned note in front' })
    assert.equal(await sheetTitled(page, '第一张').getAttribute('data-note-pinned'), 'true')
  })

  test('dragging the last note above its group moves it to the front, also after a reload', async () => {
    const first = await sheetTitled(page, '第三张').boundingBox()
    await dragSheetTo(page, sheetTitled(page, '第二张'), { x: first.x + first.width / 2, y: first.y - 4 })
    await toast(page, '排序已更新')
    assert.deepEqual(await titles(page), ['第一张', '第二张', '第三张'])
    assert.equal(reorders.length, 1)
    assert.deepEqual(
      reorders[0].notes.map((item) => item.order),
      [1, 2],
    )
    assert.equal(await page.locator('body.note-pointer-dragging').count(), 0)

    await page.reload()
    await sheets(page).first().waitFor()
    assert.deepEqual(await titles(page), ['第一张', '第二张', '第三张'])
  })

  test('an in-place edit is kept when the page is reloaded right after typing', async () => {
    await sheetTitled(page, '第三张').dblclick()
    const editor = page.getByRole('textbox', { name: '编辑便签' })
    await editor.waitFor()
    await editor.press('End')
    await editor.pressSequentially(' 已改')
    await page.reload()
    await sheets(page).first().waitFor()
    await waitFor(async () => (await titles(page)).includes('第三张 已改'), { what: 'edited note after reload' })
  })

  test('the keyword in the address filters the wall and turns dragging off', async () => {
    await page.goto(`${stack.origin}/notes?keyword=${encodeURIComponent('买牛奶')}`)
    await page.getByText('搜索“买牛奶”命中 1 张便签，已暂时关闭拖动排序').waitFor()
    assert.deepEqual(await titles(page), ['第一张'])
    await page.getByRole('button', { name: '清除搜索' }).click()
    await waitFor(async () => (await titles(page)).length === 3, { what: 'whole wall again' })
    assert.equal(new URL(page.url()).search, '')
  })
})

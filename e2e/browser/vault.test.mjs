// The password vault in the browser edition: setting up the second password, adding entries,
// a new window session that finds the vault locked, unlocking, finding, editing, copying and
// deleting.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { registerAndSignIn, signIn, startStack, stop, waitFor } from './harness.mjs'

after(stop)

const SECOND_PASSWORD = 'vault-pass-2024'

async function toast(page, text) {
  await page.locator('.el-message', { hasText: text }).last().waitFor()
}

const cards = (page) => page.locator('.entry-card strong').allTextContents()

async function fillEntry(page, { site, account, url, password, note }) {
  await page.getByPlaceholder('例如 GitHub、飞书、企业微信').fill(site)
  await page.getByPlaceholder('邮箱、手机号或用户名').fill(account)
  await page.getByPlaceholder('https://example.com/login').fill(url)
  await page.getByPlaceholder('请输入密码').fill(password)
  await page.getByPlaceholder('可记录用途、绑定邮箱、恢复方式等说明').fill(note)
}

describe('password vault', () => {
  let stack
  let page
  let account

  before(async () => {
    stack = await startStack()
    await stack.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: stack.origin })
    page = await stack.newPage()
    account = await registerAndSignIn(page, stack)
  })

  test('the sidebar entry asks to set up the second password, then opens the vault', async () => {
    await page.getByRole('button', { name: '密码管理' }).click()
    const dialog = page.getByRole('dialog', { name: '设置密码库' })
    await dialog.waitFor()
    await dialog.getByPlaceholder('不少于 6 位').fill(` ${SECOND_PASSWORD} `)
    await dialog.getByPlaceholder('请再次输入二级密码').fill(SECOND_PASSWORD)
    await dialog.getByRole('button', { name: '设置并进入' }).click()
    await toast(page, '二级密码已设置')
    await page.waitForURL(`${stack.origin}/passwords`)
    await page.getByText('还没有保存任何网站账号密码').waitFor()
  })

  test('two entries are added, newest first', async () => {
    await fillEntry(page, { site: 'GitHub', account: 'dev@tarnwell.cn', url: 'https://github.com', password: 'gh-Secret 1', note: '工作账号' })
    await page.getByRole('button', { name: '创建条目' }).click()
    await toast(page, '条目已创建')
    await page.getByRole('button', { name: '新建' }).click()
    await fillEntry(page, { site: '飞书', account: '13800000000', url: '', password: 'fs-secret-2', note: '' })
    await page.getByRole('button', { name: '创建条目' }).click()
    await toast(page, '条目已创建')
    await waitFor(async () => (await cards(page)).length === 2, { what: 'two entries' })
    assert.deepEqual(await cards(page), ['飞书', 'GitHub'])
  })

  test('a new window session finds the vault locked; the second password unlocks it', async () => {
    await page.close()
    page = await stack.newPage()
    await page.goto(`${stack.origin}/passwords`)
    await page.getByText('密码库已锁定').waitFor()
    await page.getByRole('button', { name: '验证二级密码' }).click()
    const dialog = page.getByRole('dialog', { name: '验证密码库' })
    await dialog.getByPlaceholder('请输入已设置的二级密码').fill('wrong-password')
    await dialog.getByRole('button', { name: '验证并进入' }).click()
    await toast(page, '二级密码错误')
    await dialog.getByPlaceholder('请输入已设置的二级密码').fill(SECOND_PASSWORD)
    await dialog.getByPlaceholder('请输入已设置的二级密码').press('Enter')
    await toast(page, '密码库已解锁')
    await waitFor(async () => (await cards(page)).length === 2, { what: 'entries after unlocking' })
  })

  test('search finds an entry and keeps the keyword in the address', async () => {
    await page.getByPlaceholder('搜索网站、网址、账号、备注').fill('github')
    await waitFor(async () => (await cards(page)).join() === 'GitHub', { what: 'one match' })
    await waitFor(() => new URL(page.url()).searchParams.get('keyword') === 'github', { what: 'keyword in address' })
    await page.locator('.entry-card', { hasText: 'GitHub' }).click()
  })

  test('editing, copying the password without blanks, and deleting', async () => {
    await page.getByPlaceholder('邮箱、手机号或用户名').fill('ops@tarnwell.cn')
    await page.getByRole('button', { name: '保存修改' }).click()
    await toast(page, '条目已更新')

    await page.getByRole('button', { name: '复制密码' }).click()
    await toast(page, '密码已复制')
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'gh-Secret 1')

    await page.getByRole('button', { name: '删除条目' }).click()
    await page.getByRole('dialog', { name: '删除确认' }).getByRole('button', { name: '删除' }).click()
    await toast(page, '条目已删除')
    await page.getByRole('button', { name: '清除搜索' }).click()
    await waitFor(async () => (await cards(page)).join() === '飞书', { what: 'one entry left' })
  })

  test('signing out and in again locks the vault', async () => {
    await page.locator('.user-menu-trigger').click()
    await page.getByRole('menuitem', { name: '退出登录' }).click()
    await page.getByRole('dialog', { name: '退出确认' }).getByRole('button', { name: '确定' }).click()
    await page.waitForURL(`${stack.origin}/login`)
    await signIn(page, stack, account)
    await page.goto(`${stack.origin}/passwords`)
    await page.getByText('密码库已锁定').waitFor()
  })
})

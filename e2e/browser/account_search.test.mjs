// The header and the user menu in the browser edition: a new nickname and a new password
// (signing in again with it), and the global search finding a Chinese substring and opening
// a task and a project from its panel with the keyboard alone.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { registerAndSignIn, signIn, startStack, stop } from './harness.mjs'

after(stop)

const dialog = (page, title) => page.getByRole('dialog', { name: title })
const SCREENSHOTS = process.env.TARNWELL_SCREENSHOTS

// Kept for a person to look at when TARNWELL_SCREENSHOTS names a directory.
async function screenshot(page, name) {
  if (SCREENSHOTS) await page.screenshot({ path: join(SCREENSHOTS, `${name}.png`) })
}

async function toast(page, text) {
  await page.locator('.el-message', { hasText: text }).last().waitFor()
}

async function openMenuEntry(page, label) {
  await page.locator('.user-menu-trigger').click()
  await page.locator('.el-dropdown-menu__item', { hasText: label }).click()
}

describe('account dialogs and global search', () => {
  let stack, page, account, project

  before(async () => {
    stack = await startStack()
    page = await stack.newPage()
    account = await registerAndSignIn(page, stack)
    const token = await page.evaluate(() => localStorage.getItem('accessToken'))
    const call = async (path, body) => {
      const answer = await stack.api(path, {
        method: 'POST',
        headers: { Authorization: `Bearer ${token}` },
        body: JSON.stringify(body),
      })
      assert.ok(answer.status < 300, `${path} refused: ${answer.status}`)
      return (await answer.json()).data
    }
    project = await call('/projects', { name: '华东仓储升级', description: '' })
    await call('/tasks', { title: '仓储盘点清单', projectId: project.id })
  })

  test('a new nickname shows in the menu', async () => {
    await openMenuEntry(page, '个人信息')
    const profile = dialog(page, '个人信息')
    await profile.getByPlaceholder('请输入昵称').fill('  仓库主管  ')
    await screenshot(page, 'browser-profile-dialog')
    await profile.getByRole('button', { name: '保存' }).click()
    await toast(page, '个人信息已更新')
    await page.locator('.user-menu-name', { hasText: '仓库主管' }).waitFor()
  })

  test('a new password is needed at the next sign-in', async () => {
    await openMenuEntry(page, '修改密码')
    const form = dialog(page, '修改密码')
    await form.getByPlaceholder('请输入当前密码').fill(account.password)
    await form.getByPlaceholder('不少于 6 位').fill('new-secret-9')
    await form.getByPlaceholder('请再次输入新密码').fill('new-secret-9')
    await screenshot(page, 'browser-password-dialog')
    await form.getByRole('button', { name: '保存' }).click()
    await toast(page, '密码已更新')

    await page.evaluate(() => localStorage.clear())
    await page.goto(`${stack.origin}/login`)
    await page.getByPlaceholder('账号或邮箱').fill(account.account)
    await page.getByPlaceholder('密码').fill(account.password)
    await page.getByRole('button', { name: '登录系统' }).click()
    await page.locator('.el-message--error').waitFor()
    await signIn(page, stack, { account: account.account, password: 'new-secret-9' })
  })

  test('the header search opens a task and a project with the keyboard', async () => {
    const box = page.getByRole('combobox', { name: '全局搜索' })
    await box.focus()
    await page.keyboard.type('仓储')
    const panel = page.locator('#global-search-panel')
    await panel.locator('.global-search-hit', { hasText: '仓储盘点清单' }).waitFor()
    assert.deepEqual(await panel.locator('.global-search-section-title > span:first-child').allTextContents(), ['项目', '任务'])

    await page.keyboard.press('Escape')
    await panel.waitFor({ state: 'detached' })
    await page.keyboard.press('ArrowDown')
    await page.keyboard.press('ArrowDown')
    assert.match(await panel.locator('.global-search-hit.is-active').textContent(), /仓储盘点清单/)
    await screenshot(page, 'browser-search-panel')
    await page.keyboard.press('Enter')
    await page.waitForURL((url) => url.pathname === `/projects/${project.id}` && url.searchParams.get('tab') === 'list')
    assert.equal(new URL(page.url()).searchParams.get('keyword'), '仓储盘点清单')

    // The box keeps the focus and the text: the next arrow reopens the panel on the project.
    await page.keyboard.press('ArrowDown')
    assert.match(await panel.locator('.global-search-hit.is-active').textContent(), /华东仓储升级/)
    await page.keyboard.press('Enter')
    await page.waitForURL((url) => url.pathname === `/projects/${project.id}` && url.search === '')
  })
})

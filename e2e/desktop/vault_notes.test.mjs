// The password vault and the note wall in the desktop host: a copied password reaches the
// system clipboard (the web view's own clipboard path, not a browser's), and a note saved on
// the wall is still there after the page reloads.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { describe, test } from 'node:test'

import { newAccount, registerAccount } from '../lib/accounts.mjs'
import { ORIGIN, waitFor } from './harness.mjs'
import { button, input, SERVICE_ORIGIN, signIn, useDesktopStack } from './stack.mjs'

const SECOND_PASSWORD = 'vault-pass-2024'
const dialog = (title) => `//div[contains(@class,"el-dialog") and .//span[normalize-space()="${title}"]]`
const toast = (text) => `//div[contains(@class,"el-message")][.//*[normalize-space()="${text}"]]`

function clipboardText(desktop) {
  return execFileSync('xclip', ['-selection', 'clipboard', '-o'], { env: desktop.env, encoding: 'utf8', timeout: 5000 })
}

describe('the vault and the note wall in the desktop host', () => {
  const stack = useDesktopStack()
  const account = newAccount('vault')

  test('a password copied from the vault is on the system clipboard', async () => {
    const { desktop } = stack
    await registerAccount(SERVICE_ORIGIN, account)
    await signIn(desktop, account)
    await desktop.click(button('密码管理'))
    await desktop.type(`${dialog('设置密码库')}${input('不少于 6 位')}`, SECOND_PASSWORD)
    await desktop.type(`${dialog('设置密码库')}${input('请再次输入二级密码')}`, SECOND_PASSWORD)
    await desktop.click(`${dialog('设置密码库')}${button('设置并进入')}`)
    await desktop.element(toast('二级密码已设置'))

    await desktop.type(input('例如 GitHub、飞书、企业微信'), 'GitHub')
    await desktop.type(input('邮箱、手机号或用户名'), 'dev@tarnwell.cn')
    await desktop.type(input('请输入密码'), 'gh-Secret 1')
    await desktop.click(button('创建条目'))
    await desktop.element(toast('条目已创建'))
    await desktop.click('//*[contains(@class,"entry-card")][.//strong[normalize-space()="GitHub"]]')
    await desktop.click(button('复制密码'))
    await desktop.element(toast('密码已复制'))
    assert.equal(await waitFor(() => clipboardText(desktop) === 'gh-Secret 1' && 'copied', { what: 'the clipboard' }), 'copied')
  })

  test('a note saved on the wall is there after a reload', async () => {
    const { desktop } = stack
    await desktop.navigate(`${ORIGIN}/notes`)
    await desktop.type('//textarea[@placeholder="把临时想法、提醒事项、地址或会议摘要写在这里..."]', '季度复盘 周五下午三点')
    await desktop.click(button('保存到右侧'))
    await desktop.element(toast('便签已保存'))
    await desktop.navigate(`${ORIGIN}/notes`)
    await desktop.element('//*[@data-note-card-id]//*[contains(@class,"sheet-title")][contains(normalize-space(),"季度复盘")]')
  })
})

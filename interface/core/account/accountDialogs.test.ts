import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { ElMessage } from 'element-plus'
import { defineComponent, h, ref } from 'vue'
import { authService } from '@/core/authService'
import { passwordFormProblem } from '@/core/account/passwordRules'
import UserPasswordDialog from '@/core/account/UserPasswordDialog.vue'
import UserProfileDialog from '@/core/account/UserProfileDialog.vue'
import { mountWithKit, resetViewBetweenTests } from '@/core/testing'

resetViewBetweenTests()

const alice = { id: 'u1', account: 'alice', email: 'a@x.cn', nickname: 'Alice', avatar: 'https://img.example/a.png' }

async function mountDialog(dialog: typeof UserProfileDialog) {
  localStorage.setItem('user', JSON.stringify(alice))
  const open = ref(true)
  const Host = defineComponent(() => () => h(dialog, { modelValue: open.value, 'onUpdate:modelValue': (v: boolean) => (open.value = v) }))
  vi.spyOn(authService, 'getCurrentUser').mockResolvedValue(alice)
  vi.spyOn(ElMessage, 'warning').mockImplementation((() => {}) as never)
  const view = await mountWithKit(Host)
  await flushPromises()
  const body = () => document.body
  const inputs = () => [...body().querySelectorAll<HTMLInputElement>('.el-dialog input:not([type=file])')]
  const type = async (index: number, text: string) => {
    const input = inputs()[index]
    input.value = text
    input.dispatchEvent(new Event('input'))
    await flushPromises()
  }
  const save = async () => {
    ;[...body().querySelectorAll('button')].find((b) => b.textContent?.trim() === '保存')!.click()
    await flushPromises()
  }
  return { ...view, open, inputs, type, save }
}

describe('password rules', () => {
  it.each([
    [{ oldPassword: '', newPassword: 'abcdef', confirmPassword: 'abcdef' }, '修改密码时请完整填写三项'],
    [{ oldPassword: 'old', newPassword: 'abcde', confirmPassword: 'zzzzz' }, '新密码长度不能少于 6 位'],
    [{ oldPassword: 'old', newPassword: 'abcdef', confirmPassword: 'abcdeg' }, '两次输入的新密码不一致'],
    [{ oldPassword: 'old', newPassword: 'abcdef', confirmPassword: 'abcdef' }, null],
  ])('%o → %s', (form, problem) => {
    expect(passwordFormProblem(form)).toBe(problem)
  })
})

describe('UserProfileDialog', () => {
  it('closes without a request when only spaces were added to the nickname', async () => {
    const update = vi.spyOn(authService, 'updateCurrentUser')
    const { type, save, open } = await mountDialog(UserProfileDialog)
    await type(2, '  Alice  ')
    await save()
    expect(update).not.toHaveBeenCalled()
    expect(open.value).toBe(false)
  })

  it('refuses an empty nickname and sends a cleared avatar as empty text', async () => {
    const update = vi.spyOn(authService, 'updateCurrentUser').mockResolvedValue({ ...alice, avatar: '' })
    const { type, save, open } = await mountDialog(UserProfileDialog)
    await type(2, '   ')
    await save()
    expect(ElMessage.warning).toHaveBeenCalledWith('昵称不能为空')
    await type(2, 'Alice')
    await type(3, '')
    await save()
    expect(update).toHaveBeenCalledWith({ nickname: 'Alice', avatar: '' })
    expect(ElMessage.success).toHaveBeenCalledWith('个人信息已更新')
    expect(open.value).toBe(false)
  })

  it('stays open and shows the service message when saving fails', async () => {
    vi.spyOn(authService, 'updateCurrentUser').mockRejectedValue(new Error('头像链接必须是 http 或 https 地址'))
    const { type, save, open } = await mountDialog(UserProfileDialog)
    await type(3, 'ftp://x')
    await save()
    expect(ElMessage.error).toHaveBeenCalledWith('头像链接必须是 http 或 https 地址')
    expect(open.value).toBe(true)
  })
})

describe('UserPasswordDialog', () => {
  it('refuses a five-character password before the mismatch, then sends and closes', async () => {
    const change = vi.spyOn(authService, 'changePassword').mockResolvedValue()
    const { type, save, open } = await mountDialog(UserPasswordDialog)
    await type(0, 'old-secret')
    await type(1, 'abcde')
    await type(2, 'other')
    await save()
    expect(ElMessage.warning).toHaveBeenCalledWith('新密码长度不能少于 6 位')
    await type(1, 'abcdef')
    await type(2, 'abcdef')
    await save()
    expect(change).toHaveBeenCalledWith('old-secret', 'abcdef')
    expect(open.value).toBe(false)
  })

  it('keeps the fields after a failure, and empties them when reopened', async () => {
    vi.spyOn(authService, 'changePassword').mockRejectedValue(new Error('当前密码不正确'))
    const { type, save, open, inputs } = await mountDialog(UserPasswordDialog)
    await type(0, 'wrong')
    await type(1, 'abcdef')
    await type(2, 'abcdef')
    await save()
    expect(ElMessage.error).toHaveBeenCalledWith('当前密码不正确')
    expect(inputs()[0].value).toBe('wrong')
    open.value = false
    await flushPromises()
    open.value = true
    await flushPromises()
    expect(inputs().map((input) => input.value)).toEqual(['', '', ''])
  })
})

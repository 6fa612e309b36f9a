import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { ElMessage } from 'element-plus'
import { authService } from '@/core/authService'
import { buttonByText, mountWithKit, resetViewBetweenTests } from '@/core/testing'
import Register from '@/core/views/Register.vue'

const valid = {
  email: 'alice@example.cn',
  account: 'alice_01',
  nickname: 'Alice',
  password: 'secret1',
  confirmPassword: 'secret1',
}

async function submitRegistration(fields: Partial<typeof valid>) {
  const view = await mountWithKit(Register, { path: '/register', paths: ['/login'] })
  for (const [name, value] of Object.entries({ ...valid, ...fields })) {
    await view.wrapper.find(`input[name="${name}"]`).setValue(value)
  }
  await buttonByText(view.wrapper, '创建账号').trigger('click')
  await flushPromises()
  const errors = () => view.wrapper.findAll('.el-form-item__error').map((error) => error.text())
  return { ...view, errors }
}

resetViewBetweenTests()

describe('registration rules', () => {
  it.each<[Partial<typeof valid>, string[]]>([
    [{ email: '' }, ['请输入邮箱']],
    [{ email: 'alice@' }, ['请输入正确的邮箱格式']],
    [{ account: '' }, ['请输入账号']],
    [{ account: 'ab' }, ['账号长度在 3 到 20 个字符']],
    [{ account: 'a'.repeat(21) }, ['账号长度在 3 到 20 个字符']],
    [{ account: 'ali-ce' }, ['账号只能包含字母、数字、下划线']],
    [{ nickname: '' }, ['请输入昵称']],
    [{ nickname: 'A' }, ['昵称长度在 2 到 20 个字符']],
    [{ password: '', confirmPassword: '' }, ['请输入密码', '请确认密码']],
    [{ password: '12345', confirmPassword: '12345' }, ['密码长度不能少于6位']],
    [{ confirmPassword: '' }, ['请确认密码']],
    [{ confirmPassword: 'secret2' }, ['两次输入的密码不一致']],
  ])('%j is refused with %j and nothing is sent', async (fields, messages) => {
    const register = vi.spyOn(authService, 'register')
    const { errors } = await submitRegistration(fields)
    // The kit shows a field's error after a short debounce.
    await vi.waitFor(() => expect(errors()).toEqual(messages))
    expect(register).not.toHaveBeenCalled()
  })

  it('sends the fields without the confirmation and goes to the sign-in page', async () => {
    const register = vi.spyOn(authService, 'register').mockResolvedValue(null)
    const { errors, router } = await submitRegistration({})
    expect(errors()).toEqual([])
    const { confirmPassword: _omitted, ...sentFields } = valid
    expect(register).toHaveBeenCalledWith(sentFields)
    expect(ElMessage.success).toHaveBeenCalledWith('注册成功，请登录')
    expect(router.currentRoute.value.path).toBe('/login')
  })

  it('shows the service message and stays on the page when registration fails', async () => {
    vi.spyOn(authService, 'register').mockRejectedValue(new Error('账号已存在'))
    const { router } = await submitRegistration({})
    expect(ElMessage.error).toHaveBeenCalledWith('账号已存在')
    expect(router.currentRoute.value.path).toBe('/register')
  })
})

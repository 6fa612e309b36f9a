import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { ElMessage } from 'element-plus'
import { authService } from '@/core/authService'
import { mountWithKit, resetViewBetweenTests } from '@/core/testing'
import Login from '@/core/views/Login.vue'

const user = { id: 'u1', account: 'alice', email: 'a@x.cn', nickname: 'Alice' }

async function signIn(account: string, password: string, { path = '/login', enterIn = 'password' } = {}) {
  const view = await mountWithKit(Login, { path, paths: ['/', '/register', '/notes'] })
  await view.wrapper.find('input[name="account"]').setValue(account)
  await view.wrapper.find('input[name="password"]').setValue(password)
  await view.wrapper.find(`input[name="${enterIn}"]`).trigger('keyup', { key: 'Enter' })
  await flushPromises()
  return view
}

resetViewBetweenTests()

describe('Login', () => {
  it('keeps the session and goes to "/" on success', async () => {
    const login = vi.spyOn(authService, 'login').mockResolvedValue({ accessToken: 'a', refreshToken: 'r', user })
    const { router } = await signIn('alice', 'secret1')
    expect(login).toHaveBeenCalledWith('alice', 'secret1')
    expect(localStorage.getItem('accessToken')).toBe('a')
    expect(localStorage.getItem('refreshToken')).toBe('r')
    expect(JSON.parse(localStorage.getItem('user')!)).toEqual(user)
    expect(ElMessage.success).toHaveBeenCalledWith('登录成功')
    expect(router.currentRoute.value.path).toBe('/')
  })

  it('submits with Enter in the account field too', async () => {
    const login = vi.spyOn(authService, 'login').mockResolvedValue({ accessToken: 'a', refreshToken: 'r', user })
    await signIn('alice', 'secret1', { enterIn: 'account' })
    expect(login).toHaveBeenCalledOnce()
  })

  it('tells why after an expired session and returns to the page the user was on', async () => {
    vi.spyOn(authService, 'login').mockResolvedValue({ accessToken: 'a', refreshToken: 'r', user })
    const plain = await mountWithKit(Login, { path: '/login', paths: ['/'] })
    expect(plain.wrapper.find('.auth-notice').exists()).toBe(false)
    plain.wrapper.unmount()

    const path = '/login?expired=1&redirect=%2Fnotes%3Fkeyword%3Da'
    const view = await mountWithKit(Login, { path, paths: ['/', '/notes'] })
    expect(view.wrapper.find('.auth-notice').text()).toBe('登录已过期，请重新登录')
    view.wrapper.unmount()
    const { router } = await signIn('alice', 'secret1', { path })
    expect(router.currentRoute.value.fullPath).toBe('/notes?keyword=a')
  })

  it('goes to "/" when the remembered page leads out of the interface', async () => {
    vi.spyOn(authService, 'login').mockResolvedValue({ accessToken: 'a', refreshToken: 'r', user })
    const { router } = await signIn('alice', 'secret1', { path: '/login?expired=1&redirect=%2F%2Fevil.example' })
    expect(router.currentRoute.value.fullPath).toBe('/')
  })

  it.each([
    ['the service message', new Error('账号或密码错误'), '账号或密码错误'],
    ['its fallback', new Error(''), '登录失败，请检查邮箱和密码'],
  ])('shows %s on failure and keeps the form', async (_name, failure, text) => {
    vi.spyOn(authService, 'login').mockRejectedValue(failure)
    const { router, wrapper } = await signIn('alice', 'secret1')
    expect(ElMessage.error).toHaveBeenCalledWith(text)
    expect(router.currentRoute.value.path).toBe('/login')
    expect((wrapper.find('input[name="account"]').element as HTMLInputElement).value).toBe('alice')
  })

  it('sends nothing while a rule fails', async () => {
    const login = vi.spyOn(authService, 'login')
    const { wrapper } = await signIn('alice', '12345')
    await vi.waitFor(() => expect(wrapper.find('.el-form-item__error').text()).toBe('密码长度不能少于6位'))
    expect(login).not.toHaveBeenCalled()
  })
})

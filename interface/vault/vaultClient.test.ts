import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import axios, { AxiosError, AxiosHeaders, type AxiosAdapter, type InternalAxiosRequestConfig } from 'axios'
import { createPinia, setActivePinia } from 'pinia'
import { writeVaultToken } from '@/core/session'
import { vaultClient } from './vaultClient'

type Reply = { status: number; data?: unknown } | 'network' | 'timeout'

const sent: InternalAxiosRequestConfig[] = []
let replies: Reply[] = []

// Answers requests in turn from `replies`, the way axios' adapters settle.
const adapter: AxiosAdapter = async (config) => {
  sent.push({ ...config, headers: new AxiosHeaders(config.headers) })
  const reply = replies.shift() ?? { status: 200, data: { data: null } }
  if (reply === 'network') throw new AxiosError('Network Error', AxiosError.ERR_NETWORK, config, {})
  if (reply === 'timeout') throw new AxiosError('timeout of 30000ms exceeded', AxiosError.ECONNABORTED, config, {})
  const response = { data: reply.data, status: reply.status, statusText: '', headers: {}, config, request: {} }
  if (reply.status < 300) return response
  throw new AxiosError('failed', AxiosError.ERR_BAD_REQUEST, config, {}, response)
}

function signIn(userId: string): void {
  localStorage.setItem('accessToken', 'access-1')
  localStorage.setItem('refreshToken', 'refresh-1')
  localStorage.setItem('user', JSON.stringify({ id: userId, account: userId, email: '', nickname: userId }))
}

const header = (at: number, name: string) => sent[at]!.headers.get(name)
const refreshes = () => sent.filter((config) => config.url?.endsWith('/auth/refresh')).length

beforeEach(() => {
  sent.length = 0
  replies = []
  localStorage.clear()
  sessionStorage.clear()
  setActivePinia(createPinia())
  vaultClient.defaults.adapter = adapter
  axios.defaults.adapter = adapter
  vi.spyOn(window.location, 'assign').mockImplementation(() => {})
  vi.spyOn(console, 'error').mockImplementation(() => {})
})

afterEach(() => vi.restoreAllMocks())

describe('vault client', () => {
  it('sends the access token and the signed-in user’s vault token only', async () => {
    signIn('u1')
    writeVaultToken('u1', 'vault-u1')
    writeVaultToken('u2', 'vault-u2')
    await vaultClient.get('/password-vault')
    expect(header(0, 'Authorization')).toBe('Bearer access-1')
    expect(header(0, 'x-password-vault-token')).toBe('vault-u1')

    signIn('u2')
    sessionStorage.removeItem('passwordVaultAccessToken:u2')
    await vaultClient.get('/password-vault')
    expect(header(1, 'x-password-vault-token')).toBeUndefined()
  })

  it('on 401 with code 40101 refreshes once and resends with the new access token', async () => {
    signIn('u1')
    replies = [
      { status: 401, data: { code: 40101, message: '访问令牌已过期' } },
      { status: 200, data: { data: { accessToken: 'access-2' } } },
      { status: 200, data: { data: ['ok'] } },
    ]
    const response = await vaultClient.get('/password-vault')
    expect(response.data.data).toEqual(['ok'])
    expect(refreshes()).toBe(1)
    expect(header(2, 'Authorization')).toBe('Bearer access-2')
  })

  it('a second 40101 after the retry is a lost vault access, not another refresh', async () => {
    signIn('u1')
    replies = [
      { status: 401, data: { code: 40101 } },
      { status: 200, data: { data: { accessToken: 'access-2' } } },
      { status: 401, data: { code: 40101 } },
    ]
    await expect(vaultClient.get('/password-vault')).rejects.toThrow('密码库访问已失效，请重新验证二级密码')
    expect(refreshes()).toBe(1)
  })

  it('any other 401 is a lost vault access and keeps the user signed in', async () => {
    signIn('u1')
    replies = [{ status: 401, data: { code: 40102, message: '无效的令牌' } }]
    await expect(vaultClient.get('/password-vault')).rejects.toThrow('密码库访问已失效，请重新验证二级密码')
    expect(refreshes()).toBe(0)
    expect(localStorage.getItem('accessToken')).toBe('access-1')
    expect(window.location.assign).not.toHaveBeenCalled()
  })

  it.each([
    [{ status: 404, data: { message: '条目不存在' } }, '条目不存在'],
    [{ status: 500, data: {} }, 'failed'],
    ['timeout', '请求超时，请稍后重试'],
    ['network', '网络连接异常，请稍后重试'],
  ] as const)('other failures carry the error text (%j)', async (reply, text) => {
    signIn('u1')
    replies = [reply]
    await expect(vaultClient.get('/password-vault')).rejects.toThrow(text)
    expect(console.error).not.toHaveBeenCalled()
  })

  it('passes on the error of a failed refresh', async () => {
    signIn('u1')
    replies = [{ status: 401, data: { code: 40101 } }, { status: 401, data: { message: '刷新令牌无效' } }]
    await expect(vaultClient.get('/password-vault')).rejects.toThrow('刷新令牌无效')
  })
})

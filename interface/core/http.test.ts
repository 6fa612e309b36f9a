import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import axios, { AxiosError, AxiosHeaders, type AxiosAdapter, type InternalAxiosRequestConfig } from 'axios'
import { createPinia, setActivePinia } from 'pinia'
import { apiClient, createServiceClient, errorText, isDialogDismiss, messageOf, refreshAccessToken } from '@/core/http'
import { useAuthStore } from '@/core/stores/auth'

type Reply = { status: number; data?: unknown } | 'network'
type Handler = (config: InternalAxiosRequestConfig) => Reply | Promise<Reply>

const sent: InternalAxiosRequestConfig[] = []

// Stands in for the network: answers each request from `handler` the way axios' own adapters settle.
function useFakeService(handler: Handler): void {
  const adapter: AxiosAdapter = async (config) => {
    // A resent request reuses its configuration object, so keep a copy of what went out.
    sent.push({ ...config, headers: new AxiosHeaders(config.headers) })
    await new Promise((resolve) => setTimeout(resolve, 0)) // a real round trip, so a retry loop cannot starve timers
    const reply = await handler(config)
    if (reply === 'network') throw new AxiosError('Network Error', AxiosError.ERR_NETWORK, config, {})
    const response = { data: reply.data, status: reply.status, statusText: '', headers: {}, config, request: {} }
    if (reply.status >= 200 && reply.status < 300) return response
    throw new AxiosError(`Request failed with status code ${reply.status}`, AxiosError.ERR_BAD_REQUEST, config, {}, response)
  }
  apiClient.defaults.adapter = adapter
  axios.defaults.adapter = adapter
}

const refreshCalls = () => sent.filter((config) => config.url?.endsWith('/auth/refresh'))
const authorization = (config: InternalAxiosRequestConfig) => config.headers.get('Authorization')
const tick = () => new Promise((resolve) => setTimeout(resolve, 5))

let assign: ReturnType<typeof vi.fn<(url: string | URL) => void>>

function setPageUrl(url: string): void {
  ;(window as unknown as { happyDOM: { setURL(url: string): void } }).happyDOM.setURL(url)
}

function signIn(access = 'old-access', refresh: string | null = 'refresh-1'): void {
  localStorage.setItem('accessToken', access)
  if (refresh) localStorage.setItem('refreshToken', refresh)
  localStorage.setItem('user', JSON.stringify({ id: 'u1', account: 'alice', email: 'a@x.cn', nickname: 'Alice' }))
}

function expectSignedOut(): void {
  expect(localStorage.getItem('accessToken')).toBeNull()
  expect(localStorage.getItem('refreshToken')).toBeNull()
  expect(localStorage.getItem('user')).toBeNull()
}

beforeEach(() => {
  sent.length = 0
  localStorage.clear()
  setActivePinia(createPinia())
  setPageUrl('http://localhost/todos')
  assign = vi.fn<(url: string | URL) => void>()
  vi.spyOn(window.location, 'assign').mockImplementation(assign)
  vi.spyOn(console, 'error').mockImplementation(() => {})
})

afterEach(() => {
  vi.restoreAllMocks()
})

describe('apiClient authentication', () => {
  it('sends the access token held in storage at the moment of each request', async () => {
    useFakeService(() => ({ status: 200, data: { data: 1 } }))
    await apiClient.get('/tasks')
    signIn('fresh')
    await apiClient.get('/tasks')
    expect(authorization(sent[0])).toBeUndefined()
    expect(authorization(sent[1])).toBe('Bearer fresh')
  })

  it('lets the web view choose the multipart content type for form uploads', async () => {
    useFakeService(() => ({ status: 200, data: { data: null } }))
    const form = new FormData()
    form.append('file', new Blob(['x']), 'a.txt')
    await apiClient.post('/documents/upload', form)
    await apiClient.post('/tasks', { title: 't' })
    expect(String(sent[0].headers.get('Content-Type') ?? '')).not.toContain('application/json')
    expect(sent[0].data).toBeInstanceOf(FormData)
    expect(sent[1].headers.get('Content-Type')).toBe('application/json')
  })
})

describe('apiClient token refresh', () => {
  it('refreshes once for three simultaneous 401 answers and resends each with the new token', async () => {
    signIn()
    useFakeService(async (config) => {
      if (config.url?.endsWith('/auth/refresh')) {
        await tick()
        return { status: 200, data: { data: { accessToken: 'new-access', refreshToken: 'ignored' } } }
      }
      return authorization(config) === 'Bearer new-access' ? { status: 200, data: { data: config.url } } : { status: 401 }
    })

    const answers = await Promise.all(['/a', '/b', '/c'].map((path) => apiClient.get(path)))

    expect(answers.map((answer) => answer.data.data)).toEqual(['/a', '/b', '/c'])
    expect(refreshCalls()).toHaveLength(1)
    expect(JSON.parse(refreshCalls()[0].data)).toEqual({ refreshToken: 'refresh-1' })
    expect(authorization(refreshCalls()[0])).toBeUndefined()
    const resent = sent.filter((config) => authorization(config) === 'Bearer new-access')
    expect(resent.map((config) => config.url).sort()).toEqual(['/a', '/b', '/c'])
    expect(localStorage.getItem('accessToken')).toBe('new-access')
    expect(localStorage.getItem('refreshToken')).toBe('refresh-1')
    expect(useAuthStore().accessToken).toBe('new-access')
  })

  it('signs out when the resent request is refused again, without a second refresh', async () => {
    signIn()
    useFakeService((config) =>
      config.url?.endsWith('/auth/refresh') ? { status: 200, data: { data: { accessToken: 'new-access' } } } : { status: 401 },
    )
    await expect(apiClient.get('/tasks')).rejects.toThrow('登录已过期，请重新登录')
    expect(refreshCalls()).toHaveLength(1)
    expect(sent.filter((config) => config.url === '/tasks')).toHaveLength(2)
    expectSignedOut()
    expect(assign).toHaveBeenCalledWith('/login?expired=1&redirect=%2Ftodos')
  })

  it('passes the service message of a refused sign-in on and keeps the session', async () => {
    signIn()
    useFakeService(() => ({ status: 401, data: { data: null, message: '账号或密码错误' } }))
    await expect(apiClient.post('/auth/login', { account: 'a', password: 'bad' })).rejects.toThrow('账号或密码错误')
    expect(refreshCalls()).toHaveLength(0)
    expect(localStorage.getItem('accessToken')).toBe('old-access')
    expect(assign).not.toHaveBeenCalled()
  })

  it('signs out at once without a request when no refresh token is held', async () => {
    signIn('old-access', null)
    useFakeService(() => ({ status: 401 }))
    await expect(apiClient.get('/tasks')).rejects.toThrow('登录已过期，请重新登录')
    expect(refreshCalls()).toHaveLength(0)
    expectSignedOut()
  })

  it.each([
    ['an answer without accessToken', { status: 200, data: { data: {} } }, '刷新访问令牌失败'],
    ['a refused refresh', { status: 401, data: { message: '刷新令牌无效' } }, '刷新令牌无效'],
  ])('ends the session after %s', async (_name, refreshReply, text) => {
    signIn()
    useFakeService((config) => (config.url?.endsWith('/auth/refresh') ? refreshReply : { status: 401 }))
    await expect(apiClient.get('/tasks')).rejects.toThrow(text)
    expectSignedOut()
    expect(sent.filter((config) => config.url === '/tasks')).toHaveLength(1)
  })

  it('shares one refresh between explicit callers and clears the slot afterwards', async () => {
    signIn()
    let issued = 0
    useFakeService(async () => {
      await tick()
      return { status: 200, data: { data: { accessToken: `token-${++issued}` } } }
    })
    expect(await Promise.all([refreshAccessToken(), refreshAccessToken()])).toEqual(['token-1', 'token-1'])
    expect(await refreshAccessToken()).toBe('token-2')
  })

  it('keeps the new token in storage when no store is active', async () => {
    setActivePinia(undefined)
    signIn()
    useFakeService(() => ({ status: 200, data: { data: { accessToken: 'new-access' } } }))
    expect(await refreshAccessToken()).toBe('new-access')
    expect(localStorage.getItem('accessToken')).toBe('new-access')
    expect(localStorage.getItem('refreshToken')).toBe('refresh-1')
  })

  it('does not reload the sign-in page when it is already showing', async () => {
    setPageUrl('http://localhost/login')
    signIn('old-access', null)
    useFakeService(() => ({ status: 401 }))
    await expect(apiClient.get('/tasks')).rejects.toThrow('登录已过期，请重新登录')
    expectSignedOut()
    expect(assign).not.toHaveBeenCalled()
  })
})

describe('createServiceClient', () => {
  // A client shaped like the vault's: its own header, a refresh only on one body code, its own texts.
  const vaultLike = () =>
    createServiceClient({
      headers: () => ({ 'X-Password-Vault-Token': sessionStorage.getItem('vault') }),
      refreshOn: (error) => (error.response?.data as { code?: number } | undefined)?.code === 40101,
      toError: (error) => new Error(error.response?.status === 401 ? '密码库访问已失效' : errorText(error, '请求失败')),
    })

  afterEach(() => sessionStorage.clear())

  it('shares one refresh between clients and resends each request once with the new token', async () => {
    signIn()
    useFakeService(async (config) => {
      if (config.url?.endsWith('/auth/refresh')) {
        await tick()
        return { status: 200, data: { data: { accessToken: 'new-access' } } }
      }
      if (authorization(config) === 'Bearer new-access') return { status: 200, data: { data: config.url } }
      return { status: 401, data: { code: 40101 } }
    })
    const vault = vaultLike()
    vault.defaults.adapter = apiClient.defaults.adapter

    const answers = await Promise.all([apiClient.get('/tasks'), vault.get('/password-vault')])

    expect(answers.map((answer) => answer.data.data)).toEqual(['/tasks', '/password-vault'])
    expect(refreshCalls()).toHaveLength(1)
    expect(sent.filter((config) => !config.url?.endsWith('/auth/refresh'))).toHaveLength(4)
  })

  it('adds the extra header only when it has a value and applies its own failure policy', async () => {
    signIn()
    useFakeService(() => ({ status: 401, data: { code: 40100 } }))
    const vault = vaultLike()
    vault.defaults.adapter = apiClient.defaults.adapter

    await expect(vault.get('/password-vault')).rejects.toThrow('密码库访问已失效')
    sessionStorage.setItem('vault', 'vault-token')
    await expect(vault.get('/password-vault')).rejects.toThrow('密码库访问已失效')

    expect(sent.map((config) => config.headers.get('X-Password-Vault-Token'))).toEqual([undefined, 'vault-token'])
    expect(sent.map(authorization)).toEqual(['Bearer old-access', 'Bearer old-access'])
    expect(refreshCalls()).toHaveLength(0)
    expect(localStorage.getItem('accessToken')).toBe('old-access')
  })
})

describe('failure texts', () => {
  it.each([
    ['the service message', { status: 500, data: { message: '标题不能为空' } }, '标题不能为空'],
    ['no message', { status: 500, data: {} }, '请求失败'],
    ['no response', 'network' as const, '网络连接失败'],
  ])('apiClient fails with %s', async (_name, reply, text) => {
    useFakeService(() => reply)
    await expect(apiClient.get('/tasks')).rejects.toThrow(text)
  })

  it('turns a blank service message into the calling view\'s fallback', async () => {
    useFakeService(() => ({ status: 400, data: { message: '   ' } }))
    const error = await apiClient.get('/tasks').catch((failure: unknown) => failure)
    expect(errorText(error, '加载待办失败')).toBe('加载待办失败')
  })

  const axiosFailure = (message: string, code?: string, body?: unknown) =>
    new AxiosError(message, code, undefined, {}, body === undefined ? undefined : ({ data: body } as never))

  it.each([
    ['body message first', axiosFailure('timeout of 30000ms exceeded', 'ECONNABORTED', { message: '服务忙' }), '服务忙'],
    ['aborted', axiosFailure('aborted', 'ECONNABORTED'), '请求超时，请稍后重试'],
    ['timeout text', axiosFailure('Timeout of 30000ms exceeded'), '请求超时，请稍后重试'],
    ['network code', axiosFailure('failed', 'ERR_NETWORK'), '网络连接异常，请稍后重试'],
    ['network text', axiosFailure('Network Error'), '网络连接异常，请稍后重试'],
    ['own message', axiosFailure('Request failed', 'ERR_BAD_RESPONSE', { message: '' }), 'Request failed'],
    ['blank everything', axiosFailure(' ', 'ERR_BAD_RESPONSE'), '回退'],
    ['plain error', new Error('出错了'), '出错了'],
    ['text', '  文本  ', '文本'],
    ['nothing', undefined, '回退'],
    ['record without message', { code: 1 }, '回退'],
  ])('errorText: %s', (_name, error, text) => {
    expect(errorText(error, '回退')).toBe(text)
  })

  it.each([
    [undefined, undefined],
    ['', undefined],
    ['   ', undefined],
    [' a ', 'a'],
    [{ message: ' kept as is ' }, ' kept as is '],
    [{ message: '  ' }, undefined],
    [{ message: 42 }, undefined],
    [7, undefined],
  ])('messageOf(%j) is %j', (value, text) => {
    expect(messageOf(value)).toBe(text)
  })

  it.each([
    ['cancel', true],
    ['close', true],
    ['confirm', false],
    [new Error('cancel'), false],
  ])('isDialogDismiss(%j) is %j', (value, dismissed) => {
    expect(isDialogDismiss(value)).toBe(dismissed)
  })
})

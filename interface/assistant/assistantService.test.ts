import { beforeEach, describe, expect, it, vi } from 'vitest'

const http = vi.hoisted(() => ({
  getAccessToken: vi.fn<() => string | null>(),
  refreshAccessToken: vi.fn<() => Promise<string>>(),
  signOutAndRedirect: vi.fn(),
}))
vi.mock('@/core/http', async (original) => ({ ...(await original<typeof import('@/core/http')>()), ...http }))

import { assistantService, STREAM_CONNECT_FAILED_TEXT, STREAM_EMPTY_TEXT } from '@/assistant/assistantService'
import type { ChatRequest } from '@/assistant/chatRequest'

const request: ChatRequest = { messages: [{ role: 'user', content: '你好' }], projectHints: [], context: { projects: [], tasks: [] } }
const doneBody = 'event: done\ndata: {"result":{"reply":"好","drafts":[]}}\n\n'

type Reply = { status: number; body?: string | null } | 'network'

function serve(...replies: Reply[]) {
  const fetchMock = vi.fn(async () => {
    const reply = replies.shift()!
    if (reply === 'network') throw new TypeError('Failed to fetch')
    return new Response(reply.body === undefined ? doneBody : reply.body, { status: reply.status })
  })
  vi.stubGlobal('fetch', fetchMock)
  return fetchMock
}

const authorizations = (fetchMock: ReturnType<typeof serve>) =>
  fetchMock.mock.calls.map((call) => ((call as unknown[])[1] as RequestInit).headers as Record<string, string>).map((h) => h.Authorization)

beforeEach(() => {
  vi.unstubAllGlobals()
  for (const fn of Object.values(http)) fn.mockReset()
  http.getAccessToken.mockReturnValue('old')
  http.refreshAccessToken.mockResolvedValue('new')
})

describe('chatStream', () => {
  it('posts the request as JSON with the bearer token and reads the result', async () => {
    const fetchMock = serve({ status: 200 })
    const result = await assistantService.chatStream(request)
    expect(result.reply).toBe('好')
    const [url, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit]
    expect(url).toMatch(/\/api\/v1\/assistant\/chat\/stream$/)
    expect(JSON.parse(init.body as string)).toEqual(request)
    expect(authorizations(fetchMock)).toEqual(['Bearer old'])
  })

  it('refreshes once on 401 and resends with the new token', async () => {
    const fetchMock = serve({ status: 401, body: '{}' }, { status: 200 })
    await expect(assistantService.chatStream(request)).resolves.toMatchObject({ reply: '好' })
    expect(http.refreshAccessToken).toHaveBeenCalledTimes(1)
    expect(authorizations(fetchMock)).toEqual(['Bearer old', 'Bearer new'])
  })

  it.each([
    ['a second 401 signs out with the body message', [{ status: 401, body: '{"message":"令牌无效"}' }, { status: 401, body: '{"message":"令牌无效"}' }], '令牌无效', true],
    ['a second 401 without message', [{ status: 401, body: '' }, { status: 401, body: 'oops' }], '请求失败', true],
    ['a refused request keeps the session', [{ status: 500, body: '{"message":"服务异常"}' }], '服务异常', false],
    ['the transport fails', ['network'], STREAM_CONNECT_FAILED_TEXT, false],
    ['a success without body', [{ status: 200, body: null }], STREAM_EMPTY_TEXT, false],
  ] as [string, Reply[], string, boolean][])('%s', async (_name, replies, message, signedOut) => {
    serve(...replies)
    await expect(assistantService.chatStream(request)).rejects.toThrow(message)
    expect(http.signOutAndRedirect).toHaveBeenCalledTimes(signedOut ? 1 : 0)
  })

  it('passes an error of the refresh through unchanged', async () => {
    serve({ status: 401, body: '{}' })
    http.refreshAccessToken.mockRejectedValue(new Error('登录已过期，请重新登录'))
    await expect(assistantService.chatStream(request)).rejects.toThrow('登录已过期，请重新登录')
  })
})

import { describe, expect, it } from 'vitest'
import { CHAT_FAILED_TEXT, parseEventBlock, readChatStream, STREAM_INTERRUPTED_TEXT } from '@/assistant/streamReader'
import type { AssistantDeltaEvent } from '@/assistant/models'

const encoder = new TextEncoder()

/** A body that delivers the bytes of `text` cut at the given byte offsets. */
function bodyOf(text: string, cuts: number[] = []): ReadableStream<Uint8Array> {
  const bytes = encoder.encode(text)
  const bounds = [0, ...cuts, bytes.length]
  return new ReadableStream({
    start(controller) {
      for (let i = 0; i + 1 < bounds.length; i++) controller.enqueue(bytes.slice(bounds[i], bounds[i + 1]))
      controller.close()
    },
  })
}

const done = (reply: string) => `event: done\ndata: ${JSON.stringify({ result: { reply, drafts: [] } })}\n\n`

async function run(text: string, cuts: number[] = []) {
  const deltas: AssistantDeltaEvent[] = []
  const dones: unknown[] = []
  try {
    const result = await readChatStream(bodyOf(text, cuts), {
      onDelta: (delta) => deltas.push(delta),
      onDone: (value) => dones.push(value),
    })
    return { deltas, dones, reply: result.reply, error: null as string | null }
  } catch (error) {
    return { deltas, dones, reply: null, error: (error as Error).message }
  }
}

describe('readChatStream', () => {
  const crlfDelta = 'event: delta\r\ndata: {"text":"你好，世界"}\r\n\r\n' + done('你好，世界')
  const byteLength = encoder.encode(crlfDelta).length

  it('yields one delta from a CR LF block cut at every byte, inside characters and between CR and LF', async () => {
    for (let cut = 1; cut < byteLength; cut++) {
      const outcome = await run(crlfDelta, [cut])
      expect(outcome.deltas, `cut at ${cut}`).toEqual([{ text: '你好，世界' }])
      expect(outcome.reply).toBe('你好，世界')
    }
    const everyByte = Array.from({ length: byteLength - 1 }, (_, i) => i + 1)
    expect((await run(crlfDelta, everyByte)).deltas).toEqual([{ text: '你好，世界' }])
  })

  it.each([
    ['data without an event line is ignored', 'data: {"text":"x"}\n\n' + done('ok'), { deltas: 0, reply: 'ok' }],
    ['a done whose data is not JSON is ignored', 'event: done\ndata: {oops\n\n' + done('ok'), { deltas: 0, reply: 'ok' }],
    ['a done without result is ignored', 'event: done\ndata: {"result":null}\n\n' + done('ok'), { deltas: 0, reply: 'ok' }],
    ['the last block counts without its blank line', 'event: delta\ndata: {"text":"a"}\n\n' + done('end').trimEnd(), { deltas: 1, reply: 'end' }],
    ['two data lines are joined with a line feed', 'event: done\ndata: {"result":\ndata: {"reply":"joined"}}\n\n', { deltas: 0, reply: 'joined' }],
    ['a later done replaces an earlier one', done('first') + done('second'), { deltas: 0, reply: 'second' }],
    ['comments, ids and unknown events are skipped', ': hi\nid: 1\nevent: ping\ndata: {}\n\n' + done('ok'), { deltas: 0, reply: 'ok' }],
    ['deltas without done end as interrupted', 'event: delta\ndata: {"text":"半"}\n\n', { deltas: 1, error: STREAM_INTERRUPTED_TEXT }],
    ['an error with a text message fails with it', 'event: error\ndata: {"message":"额度不足"}\n\n' + done('x'), { deltas: 0, error: '额度不足' }],
    ['an error with another message fails with the fallback', 'event: error\ndata: {"message":42}\n\n', { deltas: 0, error: CHAT_FAILED_TEXT }],
    ['an empty body is interrupted', '', { deltas: 0, error: STREAM_INTERRUPTED_TEXT }],
  ])('%s', async (_name, text, expected) => {
    const outcome = await run(text)
    expect(outcome.deltas).toHaveLength(expected.deltas)
    if ('error' in expected) expect(outcome.error).toBe(expected.error)
    else expect(outcome.reply).toBe(expected.reply)
  })

  it('hands every done result to onDone', async () => {
    const outcome = await run(done('a') + done('b'))
    expect(outcome.dones).toHaveLength(2)
  })
})

describe('parseEventBlock', () => {
  it('takes the last event line and strips leading blanks of data', () => {
    expect(parseEventBlock('event: a\nevent:  delta \ndata:    {"x":1}')).toEqual({ event: 'delta', data: { x: 1 } })
    expect(parseEventBlock('event: delta')).toBeNull()
  })
})

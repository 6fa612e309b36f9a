// Reader of the streamed chat reply: event blocks separated by an empty line, CRs ignored,
// "delta" (whole text so far), "done" (the turn's result) and "error".
import type { AssistantChatResult, AssistantDeltaEvent } from '@/assistant/models'

export const STREAM_INTERRUPTED_TEXT = 'AI 流式响应已中断'
export const CHAT_FAILED_TEXT = 'AI 对话处理失败'

export interface ChatStreamHandlers {
  onDelta?: (delta: AssistantDeltaEvent) => void
  onDone?: (result: AssistantChatResult) => void
}

export interface StreamEvent {
  event: string
  data: unknown
}

/** One block of lines; null when it has no data line or its data is not JSON. */
export function parseEventBlock(block: string): StreamEvent | null {
  let event = ''
  const dataLines: string[] = []
  for (const line of block.split('\n')) {
    if (line === '') continue
    if (line.startsWith('event:')) event = line.slice(6).trim()
    else if (line.startsWith('data:')) dataLines.push(line.slice(5).replace(/^\s+/, ''))
  }
  if (dataLines.length === 0) return null
  try {
    return { event, data: JSON.parse(dataLines.join('\n')) }
  } catch {
    return null
  }
}

class StreamFailure extends Error {}

/** Reads the whole body; resolves with the last "done" result or fails with the stream's error text. */
export async function readChatStream(
  body: ReadableStream<Uint8Array>,
  handlers: ChatStreamHandlers = {},
): Promise<AssistantChatResult> {
  const reader = body.getReader()
  const decoder = new TextDecoder('utf-8')
  let buffer = ''
  const outcome: { result: AssistantChatResult | null } = { result: null }

  const handle = (block: string) => {
    const parsed = parseEventBlock(block)
    if (!parsed) return
    const data = parsed.data as Record<string, unknown> | null
    if (parsed.event === 'delta') {
      handlers.onDelta?.(data as unknown as AssistantDeltaEvent)
    } else if (parsed.event === 'done') {
      const done = data?.result
      if (done === undefined || done === null) return
      outcome.result = done as AssistantChatResult
      handlers.onDone?.(outcome.result)
    } else if (parsed.event === 'error') {
      const message = data?.message
      throw new StreamFailure(typeof message === 'string' ? message : CHAT_FAILED_TEXT)
    }
  }

  const drainBlocks = () => {
    for (let end = buffer.indexOf('\n\n'); end !== -1; end = buffer.indexOf('\n\n')) {
      const block = buffer.slice(0, end)
      buffer = buffer.slice(end + 2)
      handle(block)
    }
  }

  try {
    for (;;) {
      const { done, value } = await reader.read()
      if (done) break
      buffer += decoder.decode(value, { stream: true }).replace(/\r/g, '')
      drainBlocks()
    }
    buffer += decoder.decode().replace(/\r/g, '')
    drainBlocks()
    if (buffer.trim() !== '') handle(buffer)
  } catch (error) {
    if (error instanceof StreamFailure) {
      void reader.cancel().catch(() => undefined)
      throw new Error(error.message)
    }
    throw error
  }
  if (!outcome.result) throw new Error(STREAM_INTERRUPTED_TEXT)
  return outcome.result
}

import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import {
  Channel,
  createWebviewWindow,
  currentWindowLabel,
  emitTo,
  invoke,
  isDesktop,
  listen,
  type HostMessage,
  type HostTransport,
} from '@/core/bridge'

interface Posted {
  id: number
  cmd: string
  args: Record<string, unknown>
}

// A stand-in for the host: records what the page posts and answers through receive().
class FakeHost implements HostTransport {
  posted: Posted[] = []
  receive: ((message: HostMessage) => void) | null = null
  autoAnswer: ((call: Posted) => unknown) | null = null

  post(message: unknown): void {
    const call = message as Posted
    this.posted.push(JSON.parse(JSON.stringify(call)) as Posted)
    if (this.autoAnswer) {
      const value = this.autoAnswer(call)
      queueMicrotask(() => this.resolve(call.id, value))
    }
  }
  resolve(id: number, value: unknown): void {
    this.receive?.({ kind: 'reply', id, ok: true, value })
  }
  reject(id: number, error: string): void {
    this.receive?.({ kind: 'reply', id, ok: false, error })
  }
  callback(callback: number, value: unknown): void {
    this.receive?.({ kind: 'callback', callback, value })
  }
  last(cmd: string): Posted {
    const found = [...this.posted].reverse().find((p) => p.cmd === cmd)
    if (!found) throw new Error(`${cmd} was not invoked`)
    return found
  }
}

function installHost(label = 'main'): FakeHost {
  const host = new FakeHost()
  window.__TARNWELL_DESKTOP__ = true
  window.__TARNWELL_WINDOW_LABEL__ = label
  window.__TARNWELL_IPC__ = host
  return host
}

afterEach(() => {
  delete window.__TARNWELL_DESKTOP__
  delete window.__TARNWELL_WINDOW_LABEL__
  delete window.__TARNWELL_IPC__
})

describe('outside the desktop host', () => {
  it('reports no desktop and rejects calls without throwing', async () => {
    expect(isDesktop()).toBe(false)
    expect(currentWindowLabel()).toBeNull()
    await expect(invoke('plugin:app|version')).rejects.toThrow('plugin:app|version')
    await expect(listen('x', () => {})).rejects.toBeInstanceOf(Error)
  })

  it('needs the flag to be exactly true', () => {
    ;(window as { __TARNWELL_DESKTOP__?: unknown }).__TARNWELL_DESKTOP__ = 'true'
    expect(isDesktop()).toBe(false)
  })
})

describe('invoke', () => {
  let host: FakeHost
  beforeEach(() => {
    host = installHost('task-reminder-popup')
  })

  it('names the window and matches answers to calls by id', async () => {
    expect(isDesktop()).toBe(true)
    expect(currentWindowLabel()).toBe('task-reminder-popup')
    const version = invoke<string>('plugin:app|version')
    const windows = invoke<string[]>('plugin:window|get_all_windows', { extra: 1 })
    const [first, second] = host.posted
    expect(first).toEqual({ id: first.id, cmd: 'plugin:app|version', args: {} })
    expect(second.args).toEqual({ extra: 1 })
    host.resolve(second.id, ['main'])
    host.resolve(first.id, '0.1.8')
    expect(await version).toBe('0.1.8')
    expect(await windows).toEqual(['main'])
  })

  it('rejects with the host error text and ignores unknown or repeated answers', async () => {
    const call = invoke('plugin:window|close')
    const { id } = host.posted[0]
    host.resolve(id + 1000, 'stray')
    host.reject(id, 'command plugin:window|close is not allowed for window "main"')
    host.resolve(id, 'late')
    await expect(call).rejects.toThrow('not allowed')
  })
})

describe('Channel', () => {
  it('serialises as a handle and delivers messages in index order', () => {
    const host = installHost()
    const received: string[] = []
    const channel = new Channel<string>((m) => received.push(m))
    void invoke('plugin:updater|download_and_install', { rid: 1, onEvent: channel })
    expect(host.posted[0].args.onEvent).toEqual({ __channel: channel.id })

    host.callback(channel.id, { index: 2, message: 'c' })
    host.callback(channel.id, { index: 0, message: 'a' })
    expect(received).toEqual(['a'])
    host.callback(channel.id, { index: 1, message: 'b' })
    host.callback(channel.id, { index: 1, message: 'b again' })
    host.callback(channel.id, { index: 3, message: 'd' })
    expect(received).toEqual(['a', 'b', 'c', 'd'])

    channel.close()
    host.callback(channel.id, { index: 4, message: 'e' })
    expect(received).toHaveLength(4)
  })
})

describe('events', () => {
  let host: FakeHost
  beforeEach(() => {
    host = installHost()
    let nextEventId = 40
    host.autoAnswer = (call) => (call.cmd === 'plugin:event|listen' ? nextEventId++ : null)
  })

  it('listens with target Any by default and stops on unlisten', async () => {
    const payloads: unknown[] = []
    const stop = await listen<number[]>('task-reminder:popup-sync', (e) => payloads.push(e.payload))
    const { args } = host.last('plugin:event|listen')
    expect(args).toMatchObject({ event: 'task-reminder:popup-sync', target: { kind: 'Any' } })

    const handler = args.handler as number
    host.callback(handler, { event: 'task-reminder:popup-sync', id: 40, payload: [1] })
    expect(payloads).toEqual([[1]])

    stop()
    stop()
    expect(host.posted.filter((p) => p.cmd === 'plugin:event|unlisten')).toHaveLength(1)
    expect(host.last('plugin:event|unlisten').args).toEqual({ event: 'task-reminder:popup-sync', eventId: 40 })
    host.callback(handler, { event: 'task-reminder:popup-sync', id: 40, payload: [2] })
    expect(payloads).toEqual([[1]])
  })

  it('addresses a label as an AnyLabel target', async () => {
    await emitTo('task-reminder-popup', 'task-reminder:popup-sync', [{ reminderKey: 'k' }])
    expect(host.last('plugin:event|emit_to').args).toEqual({
      target: { kind: 'AnyLabel', label: 'task-reminder-popup' },
      event: 'task-reminder:popup-sync',
      payload: [{ reminderKey: 'k' }],
    })
    await listen('e', () => {}, { target: 'task-reminder-popup' })
    expect(host.last('plugin:event|listen').args.target).toEqual({ kind: 'AnyLabel', label: 'task-reminder-popup' })
  })

  it('creating a window settles on its created or error event', async () => {
    const handlers = () => {
      const listens = host.posted.filter((p) => p.cmd === 'plugin:event|listen').slice(-2)
      return Object.fromEntries(listens.map((p) => [p.args.event as string, p.args.handler as number]))
    }
    const answerCreate = (outcome: 'created' | 'error') => {
      host.autoAnswer = (call) => {
        if (call.cmd === 'plugin:event|listen') return 1
        if (call.cmd === 'plugin:webview|create_webview_window') {
          const h = handlers()
          if (outcome === 'created') host.callback(h['tarnwell://created'], { event: 'tarnwell://created', id: 1, payload: null })
          else host.callback(h['tarnwell://error'], { event: 'tarnwell://error', id: 1, payload: 'no display' })
        }
        return null
      }
    }

    answerCreate('created')
    await createWebviewWindow({ label: 'task-reminder-popup', url: '/', visible: false })
    expect(host.last('plugin:webview|create_webview_window').args.options).toEqual({
      label: 'task-reminder-popup',
      url: '/',
      visible: false,
    })
    expect(host.posted.filter((p) => p.cmd === 'plugin:event|unlisten')).toHaveLength(2)

    answerCreate('error')
    await expect(createWebviewWindow({ label: 'task-reminder-popup' })).rejects.toThrow('no display')
  })
})

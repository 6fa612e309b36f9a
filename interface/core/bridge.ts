// Page side of the command bridge to the desktop host. Outside the host (an ordinary
// browser) nothing here exists: isDesktop() is false and invoke rejects.
//
// Transport: the host injects, at document start, `window.__TARNWELL_DESKTOP__` (true),
// `window.__TARNWELL_WINDOW_LABEL__` and `window.__TARNWELL_IPC__`. The page posts
// `{ id, cmd, args }`; the host answers through `__TARNWELL_IPC__.receive` with
// `{ kind: 'reply', id, ok, value | error }`, and calls registered callbacks (event handlers,
// channels) with `{ kind: 'callback', callback, value }`.
//
// Events: `listen` with target kind "Any" (the default) hears events addressed to this
// window's label and events emitted to everyone; with a label target it hears events
// addressed to that label, whichever window listens. When a window is created the host
// emits WINDOW_CREATED_EVENT (or WINDOW_ERROR_EVENT with the error text) to its label.

export interface HostTransport {
  post(message: unknown): void
  receive: ((message: HostMessage) => void) | null
}

export type HostMessage =
  | { kind: 'reply'; id: number; ok: true; value: unknown }
  | { kind: 'reply'; id: number; ok: false; error: string }
  | { kind: 'callback'; callback: number; value: unknown }

declare global {
  interface Window {
    __TARNWELL_DESKTOP__?: boolean
    __TARNWELL_WINDOW_LABEL__?: string
    __TARNWELL_IPC__?: HostTransport
  }
}

export const WINDOW_CREATED_EVENT = 'tarnwell://created'
export const WINDOW_ERROR_EVENT = 'tarnwell://error'

export function isDesktop(): boolean {
  return window.__TARNWELL_DESKTOP__ === true
}

export function currentWindowLabel(): string | null {
  return isDesktop() ? (window.__TARNWELL_WINDOW_LABEL__ ?? null) : null
}

// --- calls and callbacks ---------------------------------------------------------------

interface PendingCall {
  resolve(value: unknown): void
  reject(error: Error): void
}

const pendingCalls = new Map<number, PendingCall>()
const callbacks = new Map<number, (value: unknown) => void>()
let nextCallId = 1
let nextCallbackId = 1
let receiverOf: HostTransport | null = null

function receive(message: HostMessage): void {
  if (message.kind === 'reply') {
    const call = pendingCalls.get(message.id)
    if (!call) return
    pendingCalls.delete(message.id)
    if (message.ok) call.resolve(message.value)
    else call.reject(new Error(message.error))
  } else if (message.kind === 'callback') {
    callbacks.get(message.callback)?.(message.value)
  }
}

function transport(): HostTransport | null {
  if (!isDesktop()) return null
  const ipc = window.__TARNWELL_IPC__
  if (!ipc) return null
  if (receiverOf !== ipc) {
    ipc.receive = receive
    receiverOf = ipc
  }
  return ipc
}

function registerCallback(callback: (value: unknown) => void): number {
  const id = nextCallbackId++
  callbacks.set(id, callback)
  return id
}

function unregisterCallback(id: number): void {
  callbacks.delete(id)
}

export function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const ipc = transport()
  if (!ipc) return Promise.reject(new Error(`桌面桥接不可用: ${command}`))
  const id = nextCallId++
  return new Promise<T>((resolve, reject) => {
    pendingCalls.set(id, { resolve: (value) => resolve(value as T), reject })
    try {
      ipc.post({ id, cmd: command, args })
    } catch (error) {
      pendingCalls.delete(id)
      reject(error instanceof Error ? error : new Error(String(error)))
    }
  })
}

// --- channels ------------------------------------------------------------------------------

// A callback the host sends numbered messages to; they reach onmessage in index order even
// when they arrive out of order.
export class Channel<T = unknown> {
  readonly id: number
  onmessage: (message: T) => void = () => {}
  #nextIndex = 0
  #early = new Map<number, T>()

  constructor(onmessage?: (message: T) => void) {
    if (onmessage) this.onmessage = onmessage
    this.id = registerCallback((value) => this.#deliver(value as { index: number; message: T }))
  }

  #deliver({ index, message }: { index: number; message: T }): void {
    if (index < this.#nextIndex) return
    this.#early.set(index, message)
    while (this.#early.has(this.#nextIndex)) {
      const next = this.#early.get(this.#nextIndex) as T
      this.#early.delete(this.#nextIndex)
      this.#nextIndex += 1
      this.onmessage(next)
    }
  }

  // Stops delivery; the host's later messages are dropped.
  close(): void {
    unregisterCallback(this.id)
  }

  toJSON(): { __channel: number } {
    return { __channel: this.id }
  }
}

// --- events ----------------------------------------------------------------------------------

export type BridgeEventTarget =
  | { kind: 'Any' }
  | { kind: 'AnyLabel' | 'Window' | 'Webview' | 'WebviewWindow'; label: string }

export interface BridgeEvent<T> {
  event: string
  id: number
  payload: T
}

export type EventCallback<T> = (event: BridgeEvent<T>) => void
export type UnlistenFn = () => void

function toTarget(target: BridgeEventTarget | string | undefined): BridgeEventTarget {
  if (target === undefined) return { kind: 'Any' }
  return typeof target === 'string' ? { kind: 'AnyLabel', label: target } : target
}

export async function unlisten(event: string, eventId: number): Promise<void> {
  await invoke('plugin:event|unlisten', { event, eventId })
}

export async function listen<T = unknown>(
  event: string,
  handler: EventCallback<T>,
  options: { target?: BridgeEventTarget | string } = {},
): Promise<UnlistenFn> {
  const callback = registerCallback((value) => handler(value as BridgeEvent<T>))
  let eventId: number
  try {
    eventId = await invoke<number>('plugin:event|listen', { event, target: toTarget(options.target), handler: callback })
  } catch (error) {
    unregisterCallback(callback)
    throw error
  }
  let listening = true
  return () => {
    if (!listening) return
    listening = false
    unregisterCallback(callback)
    unlisten(event, eventId).catch(() => {})
  }
}

// Like listen, for the first matching event only.
export async function once<T = unknown>(
  event: string,
  handler: EventCallback<T>,
  options: { target?: BridgeEventTarget | string } = {},
): Promise<UnlistenFn> {
  let stop: UnlistenFn | null = null
  let fired = false
  stop = await listen<T>(
    event,
    (e) => {
      if (fired) return
      fired = true
      stop?.()
      handler(e)
    },
    options,
  )
  if (fired) stop()
  return stop
}

export async function emit(event: string, payload?: unknown): Promise<void> {
  await invoke('plugin:event|emit', { event, payload })
}

export async function emitTo(target: BridgeEventTarget | string, event: string, payload?: unknown): Promise<void> {
  await invoke('plugin:event|emit_to', { target: toTarget(target), event, payload })
}

// --- windows ----------------------------------------------------------------------------------

export interface LogicalSize {
  width: number
  height: number
}

export interface LogicalPosition {
  x: number
  y: number
}

export interface PhysicalPosition {
  x: number
  y: number
}

export interface PhysicalSize {
  width: number
  height: number
}

export interface Monitor {
  name: string
  scaleFactor: number
  position: PhysicalPosition
  size: PhysicalSize
  workArea: { position: PhysicalPosition; size: PhysicalSize }
}

// Options of a new web-view window; sizes and positions in logical pixels, url a path of
// the application ("/").
export interface WebviewWindowOptions {
  label: string
  url?: string
  title?: string
  width?: number
  height?: number
  minWidth?: number
  minHeight?: number
  x?: number
  y?: number
  visible?: boolean
  focus?: boolean
  resizable?: boolean
  minimizable?: boolean
  maximizable?: boolean
  closable?: boolean
  decorations?: boolean
  transparent?: boolean
  alwaysOnTop?: boolean
  skipTaskbar?: boolean
  shadow?: boolean
  preventOverflow?: boolean
}

// Creates the window and settles when the host reports it created (or fails).
export async function createWebviewWindow(options: WebviewWindowOptions): Promise<void> {
  const target = { kind: 'AnyLabel', label: options.label } as const
  let created: () => void = () => {}
  let failed: (error: Error) => void = () => {}
  const outcome = new Promise<void>((resolve, reject) => {
    created = resolve
    failed = reject
  })
  outcome.catch(() => {})  // when the invocation itself rejects, its error is the one reported
  const stops = await Promise.all([
    once(WINDOW_CREATED_EVENT, () => created(), { target }),
    once<string>(WINDOW_ERROR_EVENT, (e) => failed(new Error(String(e.payload))), { target }),
  ])
  try {
    await invoke('plugin:webview|create_webview_window', { options })
    await outcome
  } finally {
    stops.forEach((stop) => stop())
  }
}

export function getAllWindows(): Promise<string[]> {
  return invoke<string[]>('plugin:window|get_all_windows')
}

export function showWindow(label: string): Promise<void> {
  return invoke('plugin:window|show', { label })
}

export function hideWindow(label: string): Promise<void> {
  return invoke('plugin:window|hide', { label })
}

export function setWindowSize(label: string, size: LogicalSize): Promise<void> {
  return invoke('plugin:window|set_size', { label, value: { Logical: size } })
}

export function setWindowPosition(label: string, position: LogicalPosition): Promise<void> {
  return invoke('plugin:window|set_position', { label, value: { Logical: position } })
}

export function currentMonitor(): Promise<Monitor | null> {
  return invoke<Monitor | null>('plugin:window|current_monitor')
}

export function primaryMonitor(): Promise<Monitor | null> {
  return invoke<Monitor | null>('plugin:window|primary_monitor')
}

// --- update ------------------------------------------------------------------------------------

// An update the host found; `rid` is its resource handle until released.
export interface Update {
  rid: number
  currentVersion: string
  version: string
  date: string | null
  body: string | null
  rawJson: Record<string, unknown>
}

export type DownloadEvent =
  | { event: 'Started'; data: { contentLength: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' }

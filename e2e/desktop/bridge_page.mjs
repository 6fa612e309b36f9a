// Speaks the host bridge from a WebDriver script in the page, the way interface/core/bridge.ts
// does, without disturbing the interface's own use of it: calls take ids far above the
// interface's, and messages that are not ours go on to the interface's receiver.
const installer = `
  if (!window.__bridgeProbe) {
    const ipc = window.__TARNWELL_IPC__
    const pending = new Map()
    const callbacks = new Map()
    let nextId = 1e9
    const probe = {
      events: [],
      channels: {},
      receive(message) {
        if (message.kind === 'reply' && pending.has(message.id)) {
          const call = pending.get(message.id)
          pending.delete(message.id)
          message.ok ? call.resolve(message.value) : call.reject(new Error(message.error))
        } else if (message.kind === 'callback' && callbacks.has(message.callback)) {
          callbacks.get(message.callback)(message.value)
        } else if (probe.next) {
          probe.next(message)
        }
      },
      invoke(cmd, args = {}) {
        if (ipc.receive !== probe.receive) {
          probe.next = ipc.receive
          ipc.receive = probe.receive
        }
        const id = nextId++
        return new Promise((resolve, reject) => {
          pending.set(id, { resolve, reject })
          ipc.post({ id, cmd, args })
        })
      },
      callback(handler) {
        const id = nextId++
        callbacks.set(id, handler)
        return id
      },
      // A channel whose messages are kept in arrival order under probe.channels[name].
      channel(name) {
        probe.channels[name] = []
        return { __channel: probe.callback((value) => probe.channels[name].push(value)) }
      },
      listen(event, target) {
        const handler = probe.callback((value) => probe.events.push(value))
        return probe.invoke('plugin:event|listen', { event, target, handler })
      },
    }
    window.__bridgeProbe = probe
  }
`

// Runs `body` (an async function body with `probe` in scope) in the page; returns what it
// returns, or throws with the page's error text.
export async function inPage(desktop, body, args = []) {
  const answer = await desktop.executeAsyncScript(
    `const done = arguments[arguments.length - 1]
     ${installer}
     const probe = window.__bridgeProbe
     ;(async (...args) => { ${body} })(...Array.from(arguments).slice(0, -1))
       .then((value) => done({ ok: true, value: value === undefined ? null : value }),
             (error) => done({ ok: false, error: String(error && error.message || error) }))`,
    args,
  )
  if (!answer.ok) throw new Error(answer.error)
  return answer.value
}

export function invokeInPage(desktop, cmd, args = {}) {
  return inPage(desktop, 'return probe.invoke(args[0], args[1])', [cmd, args])
}

// Loopback ports for the programs a test starts.
import { once } from 'node:events'
import { connect, createServer } from 'node:net'

/** A loopback port nobody listens on at the moment. */
export async function freePort() {
  const server = createServer()
  server.listen(0, '127.0.0.1')
  await once(server, 'listening')
  const { port } = server.address()
  server.close()
  await once(server, 'close')
  return port
}

/**
 * Fails with `message` when something listens on the loopback `port`. Probed by connecting,
 * not by binding: connections of a service that just ended linger in TIME_WAIT and refuse
 * a plain bind, though a new service (with SO_REUSEADDR) can listen there.
 */
export async function requirePortFree(port, message) {
  const listening = await new Promise((resolve, reject) => {
    const socket = connect(port, '127.0.0.1')
    socket.once('connect', () => {
      socket.destroy()
      resolve(true)
    })
    socket.once('error', (error) => (error.code === 'ECONNREFUSED' ? resolve(false) : reject(error)))
  })
  if (listening) throw new Error(message)
}

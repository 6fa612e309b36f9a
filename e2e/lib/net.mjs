// Loopback ports for the programs a test starts.
import { once } from 'node:events'
import { createServer } from 'node:net'

async function listenOn(port) {
  const server = createServer()
  server.listen(port, '127.0.0.1')
  await once(server, 'listening')
  const address = server.address()
  server.close()
  await once(server, 'close')
  return address.port
}

/** A loopback port nobody listens on at the moment. */
export function freePort() {
  return listenOn(0)
}

/** Fails with `message` when something already listens on the loopback `port`. */
export async function requirePortFree(port, message) {
  try {
    await listenOn(port)
  } catch (error) {
    if (error.code === 'EADDRINUSE') throw new Error(message)
    throw error
  }
}

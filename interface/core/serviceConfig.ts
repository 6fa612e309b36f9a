// Where the remote service lives. The origin is fixed at build time; a build made for a
// local service still reaches the machine that served the page (browser edition).

const LOCAL_HOSTS = new Set(['localhost', '127.0.0.1', '0.0.0.0'])
const DEFAULT_ORIGIN = 'http://127.0.0.1:3000'
const FALLBACK_PORT = 3000

interface PageLocation {
  protocol: string
  hostname: string
}

export function resolveBaseUrl(
  configured: string | undefined,
  fallbackPort: number,
  path = '',
  page: PageLocation = window.location,
): string {
  const pageHost = page.hostname || 'localhost'
  const scheme = page.protocol === 'https:' ? 'https' : 'http'
  const fallback = `${scheme}://${pageHost}:${fallbackPort}${path}`

  let url: URL
  try {
    url = new URL(configured ?? '')
  } catch {
    return fallback.replace(/\/$/, '')
  }
  if (LOCAL_HOSTS.has(url.hostname) && page.hostname && !LOCAL_HOSTS.has(page.hostname)) {
    url.hostname = page.hostname
  }
  return url.toString().replace(/\/$/, '')
}

const BASE_URL = resolveBaseUrl(import.meta.env.VITE_SERVICE_ORIGIN || DEFAULT_ORIGIN, FALLBACK_PORT)

export const serviceConfig = {
  BASE_URL,
  TIMEOUT: 30000,
  VERSION: 'v1',
  get API_PREFIX(): string {
    return `${this.BASE_URL}/api/${this.VERSION}`
  },
} as const

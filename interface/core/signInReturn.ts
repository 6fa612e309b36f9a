// The way back after a session ran out: the sign-in page learns why it is shown and where the
// user was, and returns there once they signed in again.

export const SESSION_EXPIRED_TEXT = '登录已过期，请重新登录'

const EXPIRED_PARAM = 'expired'
const RETURN_PARAM = 'redirect'
const SIGN_IN_PATHS = ['/login', '/register']

interface PageLocation {
  pathname: string
  search: string
  hash: string
}

function isSignInPath(path: string): boolean {
  return SIGN_IN_PATHS.some((signIn) => path === signIn || path.startsWith(`${signIn}?`) || path.startsWith(`${signIn}#`))
}

/** The sign-in address that tells of the expired session and remembers the page `from`. */
export function expiredSignInUrl(from: PageLocation): string {
  const params = new URLSearchParams({ [EXPIRED_PARAM]: '1' })
  const page = from.pathname + from.search + from.hash
  if (!isSignInPath(from.pathname)) params.set(RETURN_PARAM, page)
  return `/login?${params.toString()}`
}

/** Whether the sign-in page was reached because the session ran out. */
export function sessionExpired(query: Record<string, unknown>): boolean {
  return query[EXPIRED_PARAM] === '1'
}

/**
 * Where to go after signing in: the remembered page when it is a path of this interface, else
 * the start page. Anything that could leave the interface ("//host", "https:", "/\host") is
 * refused.
 */
export function returnPath(query: Record<string, unknown>): string {
  const value = query[RETURN_PARAM]
  if (typeof value !== 'string' || !value.startsWith('/') || /^\/[/\\]/.test(value)) return '/'
  if (/[\u0000-\u001f]/.test(value) || isSignInPath(value)) return '/'
  return value
}

import { describe, expect, it } from 'vitest'
import { expiredSignInUrl, returnPath, sessionExpired } from '@/core/signInReturn'

const page = (pathname: string, search = '', hash = '') => ({ pathname, search, hash })

describe('the sign-in address after an expired session', () => {
  it.each([
    [page('/todos'), '/login?expired=1&redirect=%2Ftodos'],
    [page('/projects/p-1', '?tab=members', '#top'), '/login?expired=1&redirect=%2Fprojects%2Fp-1%3Ftab%3Dmembers%23top'],
    [page('/register'), '/login?expired=1'],
  ])('from %o is %s', (from, url) => {
    expect(expiredSignInUrl(from)).toBe(url)
  })

  it('round-trips the page through the query', () => {
    const query = Object.fromEntries(new URL(expiredSignInUrl(page('/notes', '?keyword=周报')), 'http://x').searchParams)
    expect(sessionExpired(query)).toBe(true)
    expect(returnPath(query)).toBe('/notes?keyword=周报')
  })
})

describe('returnPath', () => {
  it.each([
    [undefined, '/'],
    ['/todos', '/todos'],
    ['/projects/p-1?tab=members', '/projects/p-1?tab=members'],
    ['//evil.example/x', '/'],
    ['/\\evil.example', '/'],
    ['https://evil.example/', '/'],
    ['javascript:alert(1)', '/'],
    ['/todos\n', '/'],
    ['/login', '/'],
    ['/register?x=1', '/'],
    [['/todos'], '/'],
  ])('%j gives %s', (redirect, expected) => {
    expect(returnPath({ redirect })).toBe(expected)
  })

  it('reads the notice only from its own flag', () => {
    expect(sessionExpired({})).toBe(false)
    expect(sessionExpired({ expired: '0' })).toBe(false)
  })
})

import { describe, expect, it } from 'vitest'
import { resolveBaseUrl } from '@/core/serviceConfig'

const page = (protocol: string, hostname: string) => ({ protocol, hostname })

describe('resolveBaseUrl', () => {
  it.each([
    ['keeps a remote origin', 'https://api.example.cn/', page('https:', 'app.example.cn'), 'https://api.example.cn'],
    ['keeps a local origin on a local page', 'http://127.0.0.1:3000', page('http:', '127.0.0.1'), 'http://127.0.0.1:3000'],
    ['keeps a local origin in the desktop host', 'http://127.0.0.1:3000', page('tarnwell:', 'localhost'), 'http://127.0.0.1:3000'],
    ['points a local origin at the serving machine', 'http://0.0.0.0:3000', page('http:', '10.0.0.5'), 'http://10.0.0.5:3000'],
    ['replaces localhost too', 'http://localhost:4000', page('http:', 'team.lan'), 'http://team.lan:4000'],
    ['falls back on an invalid address', 'not a url', page('https:', 'team.lan'), 'https://team.lan:3000'],
    ['falls back to loopback without a page host', undefined, page('file:', ''), 'http://localhost:3000'],
  ])('%s', (_name, configured, location, expected) => {
    expect(resolveBaseUrl(configured, 3000, '', location)).toBe(expected)
  })

  it('adds the optional path to the fallback address', () => {
    expect(resolveBaseUrl('', 8080, '/svc', page('http:', 'host'))).toBe('http://host:8080/svc')
  })
})

import { describe, expect, it } from 'vitest'
import { activeEntryPath } from '@/core/layout/navigation'

describe('activeEntryPath', () => {
  it.each([
    ['/', '/'],
    ['/dashboard', '/'],
    ['/projects', '/projects'],
    ['/projects/p-1', '/projects'],
    ['/assistant', '/assistant'],
    ['/notes', '/notes'],
    ['/passwords', '/passwords'],
    ['/todos', '/todos'],
    ['/board', '/board'],
    ['/unknown/page', '/unknown/page'],
  ])('%s highlights %s', (path, entry) => {
    expect(activeEntryPath(path)).toBe(entry)
  })
})

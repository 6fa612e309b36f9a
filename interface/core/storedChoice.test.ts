import { afterEach, describe, expect, it, vi } from 'vitest'
import { readStoredChoice, writeStoredChoice } from './storedChoice'

const KEY = 'test.choice'
const CHOICES = ['lobby', 'report'] as const

afterEach(() => {
  localStorage.clear()
  vi.restoreAllMocks()
})

describe('stored choices', () => {
  it.each([
    ['report', 'report'],
    ['lobby', 'lobby'],
    ['archive', 'lobby'],
    ['', 'lobby'],
    [null, 'lobby'],
  ])('stored %j reads as %s', (stored, expected) => {
    if (stored !== null) localStorage.setItem(KEY, stored)
    expect(readStoredChoice(KEY, CHOICES, 'lobby')).toBe(expected)
  })

  it('writes the value and reads it back', () => {
    writeStoredChoice(KEY, 'report')
    expect(localStorage.getItem(KEY)).toBe('report')
    expect(readStoredChoice(KEY, CHOICES, 'lobby')).toBe('report')
  })

  it('falls back and warns when storage refuses access', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    vi.spyOn(localStorage, 'getItem').mockImplementation(() => {
      throw new Error('denied')
    })
    vi.spyOn(localStorage, 'setItem').mockImplementation(() => {
      throw new Error('full')
    })
    expect(readStoredChoice(KEY, CHOICES, 'lobby')).toBe('lobby')
    expect(() => writeStoredChoice(KEY, 'report')).not.toThrow()
    expect(warn).toHaveBeenCalledTimes(2)
  })
})

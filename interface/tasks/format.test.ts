import { describe, expect, it } from 'vitest'
import { relativeDueText, shortenDescription } from './format'

const HOUR = 3_600_000

describe('relativeDueText', () => {
  const now = new Date(2024, 4, 6, 12, 0, 0).getTime()
  it.each([
    ['fell due 23 h ago', -23 * HOUR, '今天到期'],
    ['due exactly now', 0, '今天到期'],
    ['fell due exactly 24 h ago', -24 * HOUR, '逾期 1 天'],
    ['fell due 49 h ago', -49 * HOUR, '逾期 2 天'],
    ['due in 2 h', 2 * HOUR, '明天到期'],
    ['due in exactly 24 h', 24 * HOUR, '明天到期'],
    ['due in 25 h', 25 * HOUR, '2 天后到期'],
    ['due in 7 days', 7 * 24 * HOUR, '7 天后到期'],
  ])('%s', (_name, offset, expected) => {
    expect(relativeDueText(new Date(now + offset).toISOString(), now)).toBe(expected)
  })

  it('shows the plain short date beyond seven days', () => {
    const due = new Date(now + 8 * 24 * HOUR)
    expect(relativeDueText(due, now)).toBe('2024/5/14')
  })
})

describe('shortenDescription', () => {
  it.each([
    ['exactly 72 characters stay whole', '任'.repeat(72), '任'.repeat(72)],
    ['73 characters are cut to 72 and "..."', 'a'.repeat(73), `${'a'.repeat(72)}...`],
    ['short text', '写周报', '写周报'],
  ])('%s', (_name, text, expected) => {
    expect(shortenDescription(text)).toBe(expected)
  })

  it('never splits a character made of two code units', () => {
    const text = '😀'.repeat(73)
    expect(shortenDescription(text)).toBe(`${'😀'.repeat(72)}...`)
  })
})

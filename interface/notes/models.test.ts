import { describe, expect, it } from 'vitest'
import { normalizeNote, noteTextProblem, noteTitle } from './models'

describe('note text rules', () => {
  it.each([
    ['exactly 12000 characters', 'a'.repeat(12000), null],
    ['12000 characters with blanks around them', `  \n${'a'.repeat(12000)}\n\t `, null],
    ['12001 characters', 'a'.repeat(12001), 'too_long'],
    ['CR LF counted as one character', `${'a'.repeat(5999)}\r\n${'b'.repeat(6000)}`, null],
    ['lone CR counted as one character', `${'a'.repeat(5999)}\r${'b'.repeat(6000)}`, null],
    ['an emoji counted once', '😀'.repeat(12000), null],
    ['blank', ' \r\n\t ', 'empty'],
    ['empty', '', 'empty'],
  ])('%s', (_name, text, problem) => {
    expect(noteTextProblem(text)).toBe(problem)
  })
})

describe('noteTitle', () => {
  it.each([
    ['\n  \n  买牛奶  \n记得带袋子', '买牛奶'],
    ['一二三四五六七八九十一二三四五六七八九十一二', '一二三四五六七八九十一二三四五六七八九十一二'],
    ['一二三四五六七八九十一二三四五六七八九十一二三', '一二三四五六七八九十一二三四五六七八九十一二...'],
    ['   \n\t', '未命名便签'],
  ])('%j → %j', (text, title) => {
    expect(noteTitle(text)).toBe(title)
  })
})

describe('normalizeNote', () => {
  it('turns ids into text and fills missing members', () => {
    expect(normalizeNote({ id: 7 })).toEqual({ id: '7', content: '', pinned: false, order_index: 0, updated_at: '' })
    expect(normalizeNote({ id: 'x', content: 'a', pinned: true, order_index: 3, updated_at: 't', extra: 1 })).toEqual({
      id: 'x',
      content: 'a',
      pinned: true,
      order_index: 3,
      updated_at: 't',
    })
  })
})

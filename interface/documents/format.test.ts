import { describe, expect, it } from 'vitest'
import { formatFileSize } from './format'

describe('formatFileSize', () => {
  it.each([
    [undefined, '0 B'],
    [null, '0 B'],
    [0, '0 B'],
    [1023, '1023 B'],
    [1536, '1.5 KB'],
    [102399, '100.0 KB'],
    [102400, '100 KB'],
    [1048576, '1.0 MB'],
    ['3456789', '3.3 MB'],
    [104857600, '100 MB'],
    [5368709120, '5.0 GB'],
  ])('%j bytes read %s', (bytes, text) => {
    expect(formatFileSize(bytes)).toBe(text)
  })
})

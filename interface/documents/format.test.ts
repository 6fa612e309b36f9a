import { describe, expect, it } from 'vitest'
import { formatFileSize, storageProviderLabel } from './format'

describe('formatFileSize', () => {
  it.each([
    [undefined, '0 B'],
    [null, '0 B'],
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [102399, '100.0 KB'],
    [102400, '100 KB'],
    ['2048', '2.0 KB'],
    [1048576, '1.0 MB'],
    [100 * 1048576, '100 MB'],
    [1073741824, '1.0 GB'],
    [5368709120, '5.0 GB'],
    [500 * 1073741824, '500.0 GB'],
    ['not a number', '0 B'],
  ])('%s bytes read as %s', (bytes, text) => {
    expect(formatFileSize(bytes)).toBe(text)
  })
})

describe('storageProviderLabel', () => {
  it.each([
    ['tencent_cos', '腾讯云 COS'],
    ['aliyun_oss', '阿里云 OSS'],
    ['local', '未启用'],
    ['none', '未启用'],
    [undefined, '未启用'],
    ['toString', '未启用'],
  ])('%s is %s', (value, label) => {
    expect(storageProviderLabel(value)).toBe(label)
  })
})

import { describe, expect, it } from 'vitest'
import type { VaultEntry } from './models'
import {
  entryPreview,
  entryProblem,
  filterEntries,
  formFingerprint,
  isNetworkFailure,
  isVaultAccessFailure,
  putEntry,
  sortEntries,
  trimmedValues,
  valuesOf,
} from './entryRules'

function entry(id: string, updatedAt: string, values: Partial<VaultEntry> = {}): VaultEntry {
  return { id, siteName: `site ${id}`, websiteUrl: '', accountName: 'me', password: 'pw', note: '', updatedAt, ...values }
}

const ids = (entries: readonly VaultEntry[]) => entries.map((item) => item.id)

describe('list', () => {
  it('sorts newest first and puts a returned entry in place', () => {
    const list = sortEntries([entry('a', '2024-01-01T00:00:00Z'), entry('b', '2024-03-01T00:00:00Z')])
    expect(ids(list)).toEqual(['b', 'a'])
    expect(ids(putEntry(list, entry('a', '2024-04-01T00:00:00Z')))).toEqual(['a', 'b'])
    expect(ids(putEntry(list, entry('c', '2024-02-01T00:00:00Z')))).toEqual(['b', 'c', 'a'])
  })

  it.each([
    ['hub me', ['gh']], // end of the site name and start of the account
    ['  EXAMPLE.com ', ['mail']],
    ['恢复', ['mail']],
    ['secret', []], // passwords are never searched
    ['', ['gh', 'mail']],
  ])('search %j finds %j', (search, expected) => {
    const list = [
      entry('gh', '', { siteName: 'GitHub', accountName: 'me@x', password: 'secret' }),
      entry('mail', '', { siteName: 'Mail', websiteUrl: 'https://example.com', note: '恢复邮箱' }),
    ]
    expect(ids(filterEntries(list, search))).toEqual(expected)
  })

  it.each([
    [{ note: '  备注  ', websiteUrl: 'https://a' }, '备注'],
    [{ note: ' ', websiteUrl: ' https://a ' }, 'https://a'],
    [{}, '暂无备注'],
    [{ note: '字'.repeat(48) }, '字'.repeat(48)],
    [{ note: '字'.repeat(49) }, `${'字'.repeat(48)}...`],
  ])('preview of %j is %j', (values, preview) => {
    expect(entryPreview(entry('x', '', values))).toBe(preview)
  })
})

describe('editor form', () => {
  const saved = valuesOf(entry('x', '', { siteName: 'GitHub', password: 'pw ' }))

  it('is not dirty for blanks around texts, but is for any password change', () => {
    const base = formFingerprint(saved)
    expect(formFingerprint({ ...saved, siteName: 'GitHub  ', note: ' ' })).toBe(base)
    expect(formFingerprint({ ...saved, password: 'pw  ' })).not.toBe(base)
    expect(formFingerprint({ ...saved, password: 'pw' })).not.toBe(base)
  })

  it('sends the password exactly as typed and trims the rest', () => {
    expect(trimmedValues({ ...saved, siteName: ' GitHub ', password: ' pw ' })).toMatchObject({
      siteName: 'GitHub',
      password: ' pw ',
    })
  })

  it.each([
    [{ siteName: ' ' }, '请输入网站或应用名称'],
    [{ accountName: '' }, '请输入登录账号'],
    [{ password: '   ' }, '请输入密码'],
    [{}, null],
  ])('%j → %j', (change, problem) => {
    expect(entryProblem({ ...saved, ...change })).toBe(problem)
  })
})

describe('failure kinds', () => {
  it.each([
    ['密码库访问已失效，请重新验证二级密码', true, false],
    ['无效的令牌', true, false],
    ['网络连接异常，请稍后重试', false, true],
    ['请求超时，请稍后重试', false, true],
    ['Network Error', false, true],
    ['保存条目失败', false, false],
  ])('%j', (message, access, network) => {
    expect(isVaultAccessFailure(message)).toBe(access)
    expect(isNetworkFailure(message)).toBe(network)
  })
})

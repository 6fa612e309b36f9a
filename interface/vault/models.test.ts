import { describe, expect, it } from 'vitest'
import {
  accessPasswordProblem,
  changePasswordProblem,
  normalizeVaultEntry,
  normalizeVaultStatus,
} from './models'

describe('secondary password rules', () => {
  it.each([
    ['setup', '', '', '请先设置二级密码'],
    ['verify', '   ', '', '请输入二级密码'],
    ['verify', ' 12345 ', '', '二级密码至少需要 6 位'],
    ['verify', ' 123456 ', '', null],
    ['setup', ' 123456 ', '123456  ', null],
    ['setup', '123456', '1234567', '两次输入的二级密码不一致'],
    ['setup', '密码密码密码', '密码密码密码', null],
  ] as const)('%s %j / %j → %j', (mode, password, confirmation, problem) => {
    expect(accessPasswordProblem(mode, password, confirmation)).toBe(problem)
  })

  it.each([
    ['', 'abcdef', 'abcdef', '请完整填写当前密码和新密码'],
    ['old-one', '  ', 'abcdef', '请完整填写当前密码和新密码'],
    ['old-one', 'abcde', 'abcde', '新二级密码至少需要 6 位'],
    ['old-one', 'abcdef', 'abcdeg', '两次输入的新二级密码不一致'],
    ['old-one', ' abcdef', 'abcdef ', null],
  ])('change %j → %j / %j gives %j', (current, next, confirmation, problem) => {
    expect(changePasswordProblem(current, next, confirmation)).toBe(problem)
  })
})

describe('normalisation', () => {
  it('reads entries in either naming and fills gaps', () => {
    expect(normalizeVaultEntry({ id: 3, site_name: 'GitHub', accountName: 'me', updated_at: 't' })).toEqual({
      id: '3',
      siteName: 'GitHub',
      websiteUrl: '',
      accountName: 'me',
      password: '',
      note: '',
      updatedAt: 't',
    })
  })

  it('reads the status, unknown members as "not set up"', () => {
    expect(normalizeVaultStatus({ hasSecondaryPassword: true, secondaryPasswordUpdatedAt: 't' })).toEqual({
      hasSecondaryPassword: true,
      secondaryPasswordUpdatedAt: 't',
    })
    expect(normalizeVaultStatus(null)).toEqual({ hasSecondaryPassword: false, secondaryPasswordUpdatedAt: null })
  })
})

import { describe, expect, it } from 'vitest'
import {
  formatAmount,
  memberRoleLabel,
  memberRoleTone,
  paymentStatusLabel,
  paymentStatusTone,
  paymentTypeLabel,
  paymentTypeTone,
  projectStatusLabel,
  projectStatusValue,
} from './vocabularies'

describe('formatAmount', () => {
  it.each([
    [null, '0.00'],
    [undefined, '0.00'],
    [0, '0.00'],
    [1234.5, '1,234.50'],
    ['1000', '1,000.00'],
    ['1234567.5', '1,234,567.50'],
    [999.995, '1,000.00'],
    [-1234.5, '-1,234.50'],
    ['abc', '0.00'],
  ])('%j → %s', (value, expected) => {
    expect(formatAmount(value)).toBe(expected)
  })
})

describe('vocabularies', () => {
  it.each([
    ['owner', '所有者', 'danger'],
    ['admin', '管理员', 'warning'],
    ['editor', '编辑者', 'success'],
    ['viewer', '查看者', 'info'],
    ['guest', 'guest', undefined],
  ])('member role %s', (role, label, tone) => {
    expect(memberRoleLabel(role)).toBe(label)
    expect(memberRoleTone(role)).toBe(tone)
  })

  it.each([
    ['initial', '首期款', 'primary'],
    ['progress', '进度款', 'success'],
    ['final', '尾款', 'warning'],
    ['warranty', '质保金', 'info'],
    ['other', '其他', undefined],
    ['bonus', 'bonus', undefined],
  ])('payment type %s', (type, label, tone) => {
    expect(paymentTypeLabel(type)).toBe(label)
    expect(paymentTypeTone(type)).toBe(tone)
  })

  it('treats every status but the final one as the open one', () => {
    expect([paymentStatusLabel('completed'), paymentStatusTone('completed')]).toEqual(['已完成', 'success'])
    expect([paymentStatusLabel('overdue'), paymentStatusTone('overdue')]).toEqual(['待收款', 'warning'])
    expect([projectStatusValue('paused'), projectStatusLabel('paused')]).toEqual(['active', '进行中'])
    expect([projectStatusValue('archived'), projectStatusLabel('archived')]).toEqual(['archived', '已归档'])
  })
})

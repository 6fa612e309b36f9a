import { describe, expect, it } from 'vitest'
import { missingFieldsText, projectStatusTagType, reportRequestTypeLabel, reportScopeLabel } from '@/assistant/labels'

describe('draft labels', () => {
  it('joins missing-field labels and shows unknown keys as they are', () => {
    expect(missingFieldsText('task', ['dueDate', 'mystery'])).toBe('截止时间、mystery')
    expect(missingFieldsText('project', ['plan_start_date', 'planEndDate'])).toBe('开始时间、结束时间')
    expect(missingFieldsText('report', ['projectNames', 'date'])).toBe('关联项目、汇报日期')
  })

  it.each([
    ['已完成', 'success'],
    ['Completed', 'success'],
    ['有风险', 'warning'],
    ['paused', 'warning'],
    ['进行中', 'primary'],
    ['IN PROGRESS', 'primary'],
    ['未开始', 'info'],
  ])('status %s is %s', (status, type) => {
    expect(projectStatusTagType(status)).toBe(type)
  })

  it('reads unknown report types and scopes as awaiting confirmation', () => {
    expect(reportRequestTypeLabel('monthly')).toBe('待确认')
    expect(reportScopeLabel('team')).toBe('待确认')
    expect(reportScopeLabel('mixed')).toBe('混合')
  })
})

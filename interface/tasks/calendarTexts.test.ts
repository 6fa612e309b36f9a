import { describe, expect, it } from 'vitest'
import { chipTone, countLine, sideSummary, taskHoverText } from './calendarTexts'
import { makeTask, projectTask } from './testTasks'

describe('calendar texts', () => {
  it('words the count line and the side summary by mode', () => {
    expect(countLine('active', 12)).toBe('当前筛选下共 12 项未完成任务')
    expect(countLine('completed', 0)).toBe('当前筛选下共 0 项已完成任务')
    expect(sideSummary('active', 3, 2)).toBe('当天 3 项任务，未安排日期 2 项。')
    expect(sideSummary('completed', 1, 12)).toBe('当天完成 1 项任务，最近完成 12 项。')
  })

  it('describes a task over several lines, with its time or "缺少时间"', () => {
    const due = new Date(2024, 4, 6, 9, 5)
    const planned = projectTask({ id: 'a', title: '上线', priority: 'high', due_date: due.toISOString(), description: '  灰度发布  ' })
    expect(taskHoverText(planned, 'active').split('\n')).toEqual([
      '上线',
      '来源：官网改版',
      '状态：待办',
      '优先级：高',
      '截止：5/6周一 09:05',
      '说明：灰度发布',
    ])
    const open = makeTask({ id: 'b', title: '整理', description: '   ' })
    expect(taskHoverText(open, 'active').split('\n')).toEqual(['整理', '来源：日常待办', '状态：待办', '优先级：中', '截止：缺少时间'])
    const finished = makeTask({ id: 'c', title: '复盘', status: 'done', completed_at: due.toISOString() })
    expect(taskHoverText(finished, 'completed')).toContain('时间：5/6周一 09:05')
  })

  it.each([
    [{ status: 'done' as const, due_date: '2000-01-01T00:00:00Z' }, 'done'],
    [{ due_date: '2000-01-01T00:00:00Z' }, 'overdue'],
    [{ due_date: '2999-01-01T00:00:00Z' }, 'default'],
    [{}, 'default'],
  ])('a chip for %j is tinted %s', (fields, tone) => {
    expect(chipTone(makeTask({ id: 't', ...fields }))).toBe(tone)
  })
})

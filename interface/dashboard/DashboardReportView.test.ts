import { describe, expect, it, vi } from 'vitest'
import { mountWithKit } from '../core/testing'
import { projectTask } from '../tasks/testTasks'
import DashboardReportView from './DashboardReportView.vue'
import { computeDashboardFigures } from './figures'

// The charts have their own tests; here the library never arrives.
vi.mock('./chartLibrary', () => ({ loadChartLibrary: () => new Promise(() => {}) }))

const NOW = new Date(2024, 4, 6, 12)

async function mountReport(tasks = [projectTask({ id: 'late', due_date: new Date(2024, 4, 1).toISOString() })]) {
  const figures = computeDashboardFigures([], tasks, NOW)
  const { wrapper } = await mountWithKit(DashboardReportView, {
    props: {
      ...figures,
      heroBrief: figures.reportHeroBrief,
      commanderName: '小林',
      displayMode: 'report',
      documentOverviewCells: ['12', '3.5 MB'],
    },
  })
  return wrapper
}

describe('DashboardReportView', () => {
  it('shows the heading, rating, storage, metrics and the heat card state', async () => {
    const wrapper = await mountReport()
    expect(wrapper.find('h1').text()).toBe('小林 的数据战报')
    expect(wrapper.find('.report-hero__cards').text()).toBe('作战评级C待整编资源仓123.5 MB')
    expect(wrapper.findAll('.report-metrics__card').map((card) => card.text())).toEqual([
      '项目任务数1',
      '项目待办1',
      '进行中0',
      '已完成0',
      '日常待办0',
    ])
    expect(wrapper.find('.report-heat__state').text()).toBe('警报')
    expect(wrapper.text()).toContain('当前有 1 项逾期任务，建议优先回到任务区清线。')
    expect(wrapper.text()).toContain('1 条项目任务')
    expect(wrapper.text()).toContain('0% 完成率')
    const bars = wrapper.findAll('.report-heat__bar')
    expect(bars).toHaveLength(7)
    expect(bars[6].attributes('title')).toBe('5/6 更新 0 条')
    expect(wrapper.findAll('[data-chart]').map((chart) => chart.attributes('data-chart'))).toEqual(['bar', 'line', 'area'])
  })

  it('shows six feed entries at most and the empty texts without data', async () => {
    const many = Array.from({ length: 8 }, (_, i) => projectTask({ id: `t${i}`, title: `任务${i}` }))
    const full = await mountReport(many)
    expect(full.findAll('.battle-feed__rank').map((rank) => rank.text())).toEqual(['01', '02', '03', '04', '05', '06'])
    full.unmount()

    const empty = await mountReport([])
    expect(empty.text()).toContain('暂无战报数据')
    expect(empty.text()).toContain('暂无项目进度数据')
    expect(empty.find('.report-heat__state').text()).toBe('稳定')
    expect(empty.text()).toContain('暂无逾期任务，当前节奏健康。')
  })
})

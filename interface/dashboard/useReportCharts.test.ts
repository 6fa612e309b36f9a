import { mount } from '@vue/test-utils'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, nextTick, ref } from 'vue'

// A stand-in chart library that records what the unit does with it.
const library = vi.hoisted(() => {
  const charts: { container: HTMLElement; option: unknown; disposed: boolean; resized: number }[] = []
  let release: () => void = () => {}
  let gate: Promise<void> = Promise.resolve()
  return {
    charts,
    hold() {
      gate = new Promise((resolve) => (release = resolve))
    },
    release: () => release(),
    load: async () => {
      await gate
      return {
        init: (container: HTMLElement) => {
          const record = { container, option: null as unknown, disposed: false, resized: 0 }
          charts.push(record)
          return {
            setOption: (option: unknown) => (record.option = option),
            dispose: () => (record.disposed = true),
            resize: () => (record.resized += 1),
          }
        },
      }
    },
  }
})
vi.mock('./chartLibrary', () => ({ loadChartLibrary: library.load }))

import { useReportCharts, type ReportChartSeries } from './useReportCharts'

const flush = async () => {
  for (let i = 0; i < 5; i += 1) await nextTick()
}

function mountCharts() {
  const isDark = ref(false)
  const series = ref<ReportChartSeries>({
    labels: ['5/1', '5/2'],
    dailyCreatedData: [1, 2],
    dailyDoneData: [0, 1],
    workloadData: [3, 4],
  })
  let unit!: ReturnType<typeof useReportCharts>
  const wrapper = mount(
    defineComponent({
      setup() {
        unit = useReportCharts(() => series.value, isDark)
        return () =>
          h('div', [
            h('div', { class: 'bar', ref: unit.setBarChartRef }),
            h('div', { class: 'line', ref: unit.setLineChartRef }),
            h('div', { class: 'area', ref: unit.setAreaChartRef }),
          ])
      },
    }),
  )
  return { wrapper, isDark, series, unit: () => unit }
}

const live = () => library.charts.filter((chart) => !chart.disposed)
const seriesColor = (option: unknown) => (option as { xAxis: { axisLabel: { color: string } } }).xAxis.axisLabel.color

beforeEach(() => {
  library.charts.length = 0
  library.hold()
  library.release()
})

describe('report charts', () => {
  it('draws bar, line and area once on screen, and resizes with the window without redrawing', async () => {
    mountCharts()
    await flush()
    expect(live().map((chart) => chart.container.className)).toEqual(['bar', 'line', 'area'])
    window.dispatchEvent(new Event('resize'))
    expect(live().map((chart) => chart.resized)).toEqual([1, 1, 1])
    expect(library.charts).toHaveLength(3)
  })

  it('redraws every chart in the new colours when the theme changes, and on new data', async () => {
    const { isDark, series } = mountCharts()
    await flush()
    isDark.value = true
    await flush()
    expect(live().map((chart) => seriesColor(chart.option))).toEqual(['#5f6a82', '#5f6a82', '#5f6a82'])
    expect(library.charts.filter((chart) => chart.disposed)).toHaveLength(3)
    series.value = { ...series.value, workloadData: [9, 9] }
    await flush()
    expect(live()).toHaveLength(3)
    expect(library.charts).toHaveLength(9)
  })

  it('lets only the newest of overlapping draws create charts', async () => {
    library.hold()
    const { unit } = mountCharts()
    void unit().redrawCharts()
    void unit().redrawCharts()
    library.release()
    await flush()
    expect(library.charts).toHaveLength(3)
  })

  it('creates nothing when the view goes before the library arrives, and disposes on removal', async () => {
    library.hold()
    const first = mountCharts()
    first.wrapper.unmount()
    library.release()
    await flush()
    expect(library.charts).toHaveLength(0)

    const second = mountCharts()
    await flush()
    second.wrapper.unmount()
    expect(live()).toHaveLength(0)
    window.dispatchEvent(new Event('resize'))
    expect(library.charts.every((chart) => chart.resized === 0)).toBe(true)
  })
})

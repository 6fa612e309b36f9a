// The report's chart unit: draws the three seven-day charts into their containers, redraws on
// a theme or data change, resizes with the window and releases everything with the view.
import { nextTick, onBeforeUnmount, onMounted, watch, type Ref } from 'vue'
import { loadChartLibrary } from './chartLibrary'
import type { ECharts } from './chartLibraryParts'
import { areaChartOption, barChartOption, lineChartOption } from './reportChartOptions'

export interface ReportChartSeries {
  labels: readonly string[]
  dailyCreatedData: readonly number[]
  dailyDoneData: readonly number[]
  workloadData: readonly number[]
}

type ChartSlot = 'bar' | 'line' | 'area'

export function useReportCharts(series: () => ReportChartSeries, isDark: Ref<boolean>) {
  const containers: Record<ChartSlot, HTMLElement | null> = { bar: null, line: null, area: null }
  let charts: ECharts[] = []
  let drawNumber = 0
  let removed = false

  function disposeCharts(): void {
    for (const chart of charts) chart.dispose()
    charts = []
  }

  function options(slot: ChartSlot) {
    const { labels, dailyCreatedData, dailyDoneData, workloadData } = series()
    if (slot === 'bar') return barChartOption(labels, dailyCreatedData, isDark.value)
    if (slot === 'line') return lineChartOption(labels, dailyDoneData, isDark.value)
    return areaChartOption(labels, workloadData, isDark.value)
  }

  /** Only the newest draw creates charts; one overtaken, or finishing after the view is gone, stops. */
  async function redrawCharts(): Promise<void> {
    const number = ++drawNumber
    disposeCharts()
    let library
    try {
      library = await loadChartLibrary()
    } catch (error) {
      console.error('加载图表组件失败:', error)
      return
    }
    if (removed || number !== drawNumber) return
    for (const slot of ['bar', 'line', 'area'] as const) {
      const container = containers[slot]
      if (!container) continue
      const chart = library.init(container, undefined, { renderer: 'canvas' })
      chart.setOption(options(slot))
      charts.push(chart)
    }
  }

  function resizeCharts(): void {
    for (const chart of charts) chart.resize()
  }

  const setter = (slot: ChartSlot) => (element: unknown) => {
    containers[slot] = element instanceof HTMLElement ? element : null
  }

  watch([isDark, () => series().dailyCreatedData, () => series().dailyDoneData, () => series().workloadData], () => {
    void nextTick(redrawCharts)
  }, { deep: true })

  onMounted(() => {
    window.addEventListener('resize', resizeCharts)
    void redrawCharts()
  })

  onBeforeUnmount(() => {
    window.removeEventListener('resize', resizeCharts)
    removed = true
    drawNumber += 1
    disposeCharts()
  })

  return {
    redrawCharts,
    setBarChartRef: setter('bar'),
    setLineChartRef: setter('line'),
    setAreaChartRef: setter('area'),
  }
}

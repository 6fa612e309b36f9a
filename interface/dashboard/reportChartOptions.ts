// Options of the report's three seven-day charts, in the colours of the light or dark theme.
import type { EChartsCoreOption } from 'echarts/core'
import { DEFAULT_ACCENT } from '@/core/colors'

interface ThemeColors {
  axisLabel: string
  splitLine: string
  axisLine: string
  tooltipBackground: string
  tooltipBorder: string
  tooltipText: string
}

const THEMES: Record<'dark' | 'light', ThemeColors> = {
  dark: {
    axisLabel: '#5f6a82',
    splitLine: '#2f3b55',
    axisLine: '#3a4762',
    tooltipBackground: 'rgba(19, 27, 40, 0.95)',
    tooltipBorder: '#34415c',
    tooltipText: '#dbe5f7',
  },
  light: {
    axisLabel: '#8590a6',
    splitLine: '#eef2f8',
    axisLine: '#e4e8f4',
    tooltipBackground: 'rgba(255, 255, 255, 0.96)',
    tooltipBorder: '#dce4f2',
    tooltipText: '#1f2433',
  },
}

type Margins = [left: number, right: number, top: number, bottom: number]

interface ChartShape {
  margins: Margins
  pointer: Record<string, unknown>
  /** Lines start at the first day and end at the last; bars sit in the middle of theirs. */
  boundaryGap: boolean
  series: Record<string, unknown>
}

function verticalGradient(top: string, bottom: string) {
  return {
    type: 'linear',
    x: 0,
    y: 0,
    x2: 0,
    y2: 1,
    colorStops: [
      { offset: 0, color: top },
      { offset: 1, color: bottom },
    ],
  }
}

function chartOption(labels: readonly string[], data: readonly number[], isDark: boolean, shape: ChartShape): EChartsCoreOption {
  const colors = THEMES[isDark ? 'dark' : 'light']
  const [left, right, top, bottom] = shape.margins
  return {
    animation: false,
    grid: { left, right, top, bottom, containLabel: true },
    tooltip: {
      trigger: 'axis',
      axisPointer: shape.pointer,
      backgroundColor: colors.tooltipBackground,
      borderColor: colors.tooltipBorder,
      borderWidth: 1,
      textStyle: { color: colors.tooltipText },
    },
    xAxis: {
      type: 'category',
      data: [...labels],
      boundaryGap: shape.boundaryGap,
      axisTick: { show: false },
      axisLine: { lineStyle: { color: colors.axisLine } },
      axisLabel: { color: colors.axisLabel },
    },
    yAxis: {
      type: 'value',
      minInterval: 1,
      axisLine: { show: false },
      axisLabel: { color: colors.axisLabel },
      splitLine: { show: true, lineStyle: { color: colors.splitLine } },
    },
    series: [{ ...shape.series, data: [...data] }],
  }
}

function linePointer(color: string) {
  return { type: 'line', lineStyle: { color, width: 1 } }
}

/** "新增掉落": bars of the tasks created per day. */
export function barChartOption(labels: readonly string[], data: readonly number[], isDark: boolean): EChartsCoreOption {
  return chartOption(labels, data, isDark, {
    margins: [22, 12, 20, 20],
    pointer: {
      type: 'shadow',
      shadowStyle: { color: isDark ? 'rgba(120, 160, 255, 0.12)' : 'rgba(79, 121, 255, 0.08)' },
    },
    boundaryGap: true,
    series: { type: 'bar', barWidth: 10, itemStyle: { color: '#52b7ff', borderRadius: [8, 8, 0, 0] } },
  })
}

/** "完成连击": the line of tasks finished per day. */
export function lineChartOption(labels: readonly string[], data: readonly number[], isDark: boolean): EChartsCoreOption {
  return chartOption(labels, data, isDark, {
    margins: [18, 12, 18, 20],
    pointer: linePointer(isDark ? '#5f83ff' : '#7a98ff'),
    boundaryGap: false,
    series: {
      type: 'line',
      smooth: true,
      symbolSize: 6,
      lineStyle: { width: 3, color: '#5f83ff' },
      itemStyle: { color: '#5f83ff' },
      areaStyle: { color: verticalGradient('rgba(95, 131, 255, 0.25)', 'rgba(95, 131, 255, 0.02)') },
    },
  })
}

/** The radar panel's area of tasks changed per day. */
export function areaChartOption(labels: readonly string[], data: readonly number[], isDark: boolean): EChartsCoreOption {
  return chartOption(labels, data, isDark, {
    margins: [20, 18, 24, 24],
    pointer: linePointer(isDark ? '#78a0ff' : '#7a98ff'),
    boundaryGap: false,
    series: {
      type: 'line',
      smooth: true,
      symbol: 'circle',
      symbolSize: 7,
      lineStyle: { width: 3, color: DEFAULT_ACCENT },
      itemStyle: { color: DEFAULT_ACCENT },
      areaStyle: { color: verticalGradient('rgba(79, 121, 255, 0.22)', 'rgba(79, 121, 255, 0.03)') },
    },
  })
}

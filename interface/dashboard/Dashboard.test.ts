import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { mountWithKit, resetViewBetweenTests } from '@/core/testing'
import { DISPLAY_MODE_KEY } from './useDisplayMode'

const library = vi.hoisted(() => ({ load: vi.fn(() => new Promise<never>(() => {})) }))
vi.mock('./chartLibrary', () => ({ loadChartLibrary: library.load }))
vi.mock('./useDashboardData', async () => {
  const { computed, ref } = await import('vue')
  const { computeDashboardFigures } = await import('./figures')
  const figures = computed(() => computeDashboardFigures([], []))
  return {
    useDashboardData: () => ({
      fetchDashboardData: async () => true,
      loading: ref(false),
      summary: computed(() => figures.value.summary),
      figures,
      documentOverviewCells: computed(() => ['0', '0 B']),
    }),
  }
})

import Dashboard from './Dashboard.vue'

resetViewBetweenTests()

describe('Dashboard', () => {
  it('opened as the report fetches the chart library along with the view, not after it', async () => {
    library.load.mockClear()
    localStorage.setItem(DISPLAY_MODE_KEY, 'report')
    const { wrapper } = await mountWithKit(Dashboard)
    expect(wrapper.find('.report-view').exists()).toBe(false)
    expect(library.load).toHaveBeenCalled()
  })

  it('opened as the lobby fetches no chart library', async () => {
    library.load.mockClear()
    localStorage.setItem(DISPLAY_MODE_KEY, 'lobby')
    await mountWithKit(Dashboard)
    await flushPromises()
    expect(library.load).not.toHaveBeenCalled()
  })
})

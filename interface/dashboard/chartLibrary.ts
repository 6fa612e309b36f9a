// The chart library, reduced to what the report draws: bar and line series on a category and
// value grid with an axis tooltip, rendered on a canvas. Fetched on the first draw, then shared.
export type ChartLibrary = typeof import('./chartLibraryParts')

let loading: Promise<ChartLibrary> | null = null

export function loadChartLibrary(): Promise<ChartLibrary> {
  loading ??= import('./chartLibraryParts').catch((error: unknown) => {
    loading = null // a failed fetch may be retried by the next draw
    throw error
  })
  return loading
}

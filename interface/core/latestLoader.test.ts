import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { ElMessage } from 'element-plus'
import { createLatestLoader } from '@/core/latestLoader'

let toast: ReturnType<typeof vi.spyOn>

beforeEach(() => {
  toast = vi.spyOn(ElMessage, 'error').mockImplementation((() => {}) as never)
})
afterEach(() => vi.restoreAllMocks())

/** A load whose answers the test settles by hand, in any order. */
function manualLoads() {
  const pending: { resolve: (value: string[]) => void; reject: (error: unknown) => void }[] = []
  const load = () => new Promise<string[]>((resolve, reject) => pending.push({ resolve, reject }))
  return { load, pending }
}

describe('createLatestLoader', () => {
  it('applies an answer and clears loading and error', async () => {
    const loader = createLatestLoader(async () => ['a'], { initial: [] as string[], failure: '加载失败' })
    expect(loader.data.value).toEqual([])
    const reloading = loader.reload()
    expect(loader.loading.value).toBe(true)
    expect(await reloading).toBe(true)
    expect([loader.data.value, loader.loading.value, loader.error.value]).toEqual([['a'], false, null])
  })

  it('drops an older answer that arrives after a newer one, and stays loading until the newest settles', async () => {
    const { load, pending } = manualLoads()
    const loader = createLatestLoader(load, { initial: [] as string[], failure: '加载失败' })
    const older = loader.reload()
    const newer = loader.reload()

    pending[0].resolve(['old'])
    expect(await older).toBe(false)
    expect(loader.loading.value).toBe(true)
    pending[1].resolve(['new'])
    expect(await newer).toBe(true)
    expect([loader.data.value, loader.loading.value]).toEqual([['new'], false])

    const late = loader.reload()
    const latest = loader.reload()
    pending[3].resolve(['latest'])
    await latest
    pending[2].resolve(['late'])
    expect(await late).toBe(false)
    expect(loader.data.value).toEqual(['latest'])
  })

  it('keeps the data on failure, toasts its text, and ignores the failure of an outdated call', async () => {
    const { load, pending } = manualLoads()
    const loader = createLatestLoader(load, { initial: [] as string[], failure: '加载待办失败' })
    const first = loader.reload()
    pending[0].resolve(['kept'])
    await first

    const failing = loader.reload()
    pending[1].reject(new Error(''))
    expect(await failing).toBe(false)
    expect([loader.data.value, loader.error.value, loader.loading.value]).toEqual([['kept'], '加载待办失败', false])
    expect(toast).toHaveBeenCalledExactlyOnceWith('加载待办失败')

    const outdated = loader.reload()
    const current = loader.reload()
    pending[3].resolve(['fresh'])
    await current
    pending[2].reject(new Error('服务忙'))
    await outdated
    expect([loader.data.value, loader.error.value]).toEqual([['fresh'], null])
    expect(toast).toHaveBeenCalledTimes(1)
  })
})

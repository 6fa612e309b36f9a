import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { apiClient } from '@/core/http'
import { useDesktopUpdateStore, type DesktopUpdateInfo } from '@/core/stores/desktopUpdate'
import { formatBytes, nextProgress, IDLE_PROGRESS } from '@/core/desktopServices'

const configured: DesktopUpdateInfo = {
  currentVersion: '0.1.8',
  latestVersion: '0.2.0',
  hasUpdate: true,
  configured: true,
  notes: '修复',
  publishedAt: '2026-05-06T00:00:00Z',
  downloadUrl: null,
  status: 'update_available',
  message: '发现新版本',
}

function answer(data: DesktopUpdateInfo) {
  return { data: { data, message: '成功', code: 0 } } as never
}

describe('desktopUpdate store', () => {
  beforeEach(() => {
    setActivePinia(createPinia())
    vi.useFakeTimers({ now: 1_000_000 })
  })
  afterEach(() => {
    vi.useRealTimers()
    vi.restoreAllMocks()
  })

  it('answers unforced reads from a 60 s cache and always fetches when forced', async () => {
    const get = vi.spyOn(apiClient, 'get').mockResolvedValue(answer(configured))
    const store = useDesktopUpdateStore()
    await store.refreshLatestInfo()
    await store.refreshLatestInfo()
    expect(get).toHaveBeenCalledOnce()
    expect(get).toHaveBeenCalledWith('/app-updates/desktop/latest', { params: { currentVersion: '0.1.8' } })
    expect(store.hasAvailableUpdate).toBe(true)
    vi.setSystemTime(1_000_000 + 59_999)
    await store.refreshLatestInfo()
    expect(get).toHaveBeenCalledOnce()
    vi.setSystemTime(1_000_000 + 60_000)
    await store.refreshLatestInfo()
    await store.refreshLatestInfo(true)
    expect(get).toHaveBeenCalledTimes(3)
  })

  it('shares one request between concurrent calls and passes failures on', async () => {
    let finish!: (value: unknown) => void
    const get = vi.spyOn(apiClient, 'get').mockReturnValueOnce(new Promise((resolve) => (finish = resolve)) as never)
    const store = useDesktopUpdateStore()
    const first = store.refreshLatestInfo(true)
    const second = store.refreshLatestInfo(true)
    expect(store.loading).toBe(true)
    finish(answer(configured))
    await Promise.all([first, second])
    expect(get).toHaveBeenCalledOnce()
    expect(store.loading).toBe(false)
    get.mockRejectedValueOnce(new Error('down'))
    await expect(store.refreshLatestInfo(true)).rejects.toThrow('down')
    expect(store.latestInfo?.latestVersion).toBe('0.2.0')
  })

  it('records a checked update and an up-to-date answer', () => {
    const store = useDesktopUpdateStore()
    store.markUpToDate()
    expect(store.latestInfo).toMatchObject({ status: 'not_configured', latestVersion: '0.1.8', configured: false })
    store.latestInfo = { ...configured, publishedAt: null }
    store.applyCheckedUpdate({ rid: 1, currentVersion: '0.1.8', version: '0.3.0', date: null, body: null, rawJson: {} })
    expect(store.latestInfo).toMatchObject({
      latestVersion: '0.3.0',
      notes: '修复',
      status: 'update_available',
      message: '发现新版本 0.3.0，可以直接在线安装。',
    })
    store.markUpToDate()
    expect(store.latestInfo).toMatchObject({ status: 'up_to_date', hasUpdate: false, message: '当前已是最新版本。' })
  })
})

describe('update progress', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1536, '1.5 KB'],
    [153_600, '150 KB'],
    [5 * 1024 * 1024, '5 MB'],
    [3 * 1024 ** 4, '3072 GB'],
  ])('%i bytes read %s', (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text)
  })

  it('follows the host download events, with and without a known total', () => {
    let known = nextProgress(IDLE_PROGRESS, { event: 'Started', data: { contentLength: 1000 } })
    expect(known).toEqual({ status: 'started', totalBytes: 1000, downloadedBytes: 0, percent: 0 })
    known = nextProgress(known, { event: 'Progress', data: { chunkLength: 333 } })
    expect(known).toMatchObject({ status: 'progress', downloadedBytes: 333, percent: 33 })
    known = nextProgress(known, { event: 'Progress', data: { chunkLength: 2000 } })
    expect(known.percent).toBe(100)
    expect(nextProgress(known, { event: 'Finished' })).toMatchObject({ status: 'finished', percent: 100 })
    const unknown = nextProgress(nextProgress(IDLE_PROGRESS, { event: 'Started', data: { contentLength: null } }), {
      event: 'Progress',
      data: { chunkLength: 10 },
    })
    expect(unknown).toMatchObject({ totalBytes: null, downloadedBytes: 10, percent: null })
  })
})

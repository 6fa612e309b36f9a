import { defineStore } from 'pinia'
import { computed, ref, shallowRef } from 'vue'
import type { Update } from '@/core/bridge'
import { DEFAULT_VERSION, runningVersion } from '@/core/desktopServices'
import { apiClient, unwrapData } from '@/core/http'

export interface DesktopUpdateInfo {
  currentVersion: string
  latestVersion: string | null
  hasUpdate: boolean
  configured: boolean
  notes: string
  publishedAt: string | null
  downloadUrl: string | null
  status: 'update_available' | 'up_to_date' | 'not_configured'
  message: string
}

export const UPDATE_CACHE_MS = 60_000

export const useDesktopUpdateStore = defineStore('desktopUpdate', () => {
  const currentVersion = ref(DEFAULT_VERSION)
  const latestInfo = shallowRef<DesktopUpdateInfo | null>(null)
  const loading = ref(false)
  let fetchedAt = 0
  let inFlight: Promise<void> | null = null

  const hasAvailableUpdate = computed(() => latestInfo.value?.status === 'update_available')

  async function fetchLatest(): Promise<void> {
    loading.value = true
    try {
      currentVersion.value = await runningVersion()
      const response = await apiClient.get('/app-updates/desktop/latest', {
        params: { currentVersion: currentVersion.value },
      })
      latestInfo.value = unwrapData<DesktopUpdateInfo>(response)
      fetchedAt = Date.now()
    } finally {
      loading.value = false
      inFlight = null
    }
  }

  function refreshLatestInfo(force = false): Promise<void> {
    if (!force && latestInfo.value && Date.now() - fetchedAt < UPDATE_CACHE_MS) return Promise.resolve()
    inFlight ??= fetchLatest()
    return inFlight
  }

  function applyCheckedUpdate(update: Update): void {
    const previous = latestInfo.value
    latestInfo.value = {
      currentVersion: currentVersion.value,
      latestVersion: update.version,
      hasUpdate: true,
      configured: true,
      notes: update.body || previous?.notes || '',
      publishedAt: update.date || previous?.publishedAt || null,
      downloadUrl: previous?.downloadUrl ?? null,
      status: 'update_available',
      message: `发现新版本 ${update.version}，可以直接在线安装。`,
    }
    fetchedAt = Date.now()
  }

  function markUpToDate(): void {
    const previous = latestInfo.value
    const configured = previous?.configured ?? false
    latestInfo.value = {
      currentVersion: currentVersion.value,
      latestVersion: previous?.latestVersion || currentVersion.value,
      hasUpdate: false,
      configured,
      notes: previous?.notes ?? '',
      publishedAt: previous?.publishedAt ?? null,
      downloadUrl: previous?.downloadUrl ?? null,
      status: configured ? 'up_to_date' : 'not_configured',
      message: configured ? '当前已是最新版本。' : '服务端还未配置完整更新包、版本号和签名。',
    }
    fetchedAt = Date.now()
  }

  return { currentVersion, latestInfo, loading, hasAvailableUpdate, refreshLatestInfo, applyCheckedUpdate, markUpToDate }
})

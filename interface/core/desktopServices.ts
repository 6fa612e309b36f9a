// The host services behind the update dialog and the start-with-the-system switch. Outside
// the desktop shell they answer as a browser can: the default version, no update, no autostart.
import { Channel, invoke, isDesktop, type DownloadEvent, type Update } from '@/core/bridge'

export const DEFAULT_VERSION = '0.1.8'
export const RESTARTED_TEXT = '应用已重新启动'

export interface UpdateProgress {
  status: 'idle' | 'started' | 'progress' | 'finished'
  totalBytes: number | null
  downloadedBytes: number
  percent: number | null
}

export const IDLE_PROGRESS: UpdateProgress = { status: 'idle', totalBytes: null, downloadedBytes: 0, percent: null }

export async function runningVersion(): Promise<string> {
  if (!isDesktop()) return DEFAULT_VERSION
  try {
    return await invoke<string>('plugin:app|version')
  } catch {
    return DEFAULT_VERSION
  }
}

export async function checkForUpdate(): Promise<Update | null> {
  if (!isDesktop()) return null
  return (await invoke<Update | null>('plugin:updater|check')) ?? null
}

export function releaseUpdate(update: Update): Promise<void> {
  return invoke('plugin:resources|close', { rid: update.rid })
}

// The next progress record after one download event of the host.
export function nextProgress(previous: UpdateProgress, message: DownloadEvent): UpdateProgress {
  if (message.event === 'Started') {
    const total = typeof message.data.contentLength === 'number' ? message.data.contentLength : null
    return { status: 'started', totalBytes: total, downloadedBytes: 0, percent: total && total > 0 ? 0 : null }
  }
  if (message.event === 'Progress') {
    const downloaded = previous.downloadedBytes + message.data.chunkLength
    const total = previous.totalBytes
    const percent = total && total > 0 ? Math.min(100, Math.round((downloaded / total) * 100)) : null
    return { ...previous, status: 'progress', downloadedBytes: downloaded, percent }
  }
  return { ...previous, status: 'finished', percent: 100 }
}

export async function installUpdate(update: Update, onProgress: (progress: UpdateProgress) => void): Promise<void> {
  let progress = IDLE_PROGRESS
  onProgress(progress)
  const channel = new Channel<DownloadEvent>((message) => {
    progress = nextProgress(progress, message)
    onProgress(progress)
  })
  try {
    await invoke('plugin:updater|download_and_install', { rid: update.rid, onEvent: channel })
  } finally {
    channel.close()
  }
  await invoke('plugin:process|restart')
  throw new Error(RESTARTED_TEXT)
}

export async function readAutostart(): Promise<boolean> {
  if (!isDesktop()) return false
  return invoke<boolean>('plugin:autostart|is_enabled')
}

export async function writeAutostart(on: boolean): Promise<boolean> {
  if (!isDesktop()) return false
  await invoke(on ? 'plugin:autostart|enable' : 'plugin:autostart|disable')
  return on
}

const BYTE_UNITS = ['B', 'KB', 'MB', 'GB'] as const

export function formatBytes(bytes: number): string {
  if (bytes <= 0) return '0 B'
  let value = bytes
  let unit = 0
  while (value >= 1024 && unit < BYTE_UNITS.length - 1) {
    value /= 1024
    unit += 1
  }
  return `${value >= 100 ? Math.round(value) : Number(value.toFixed(1))} ${BYTE_UNITS[unit]}`
}

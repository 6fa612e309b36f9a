// Texts every document and storage view shows: file sizes and storage provider names.

const KB = 1024
const MB = KB * 1024
const GB = MB * 1024

/** One decimal below 100 units, none from 100 up (GB always one). */
function scaled(bytes: number, unit: number, suffix: string, wholeFromHundred = true): string {
  const value = bytes / unit
  return `${wholeFromHundred && value >= 100 ? Math.round(value) : value.toFixed(1)} ${suffix}`
}

export function formatFileSize(bytes: unknown): string {
  const value = Number(bytes ?? 0)
  const size = Number.isFinite(value) ? value : 0
  if (size < KB) return `${size} B`
  if (size < MB) return scaled(size, KB, 'KB')
  if (size < GB) return scaled(size, MB, 'MB')
  return scaled(size, GB, 'GB', false)
}

const PROVIDER_LABELS = new Map<unknown, string>([
  ['tencent_cos', '腾讯云 COS'],
  ['aliyun_oss', '阿里云 OSS'],
])

export function storageProviderLabel(value: unknown): string {
  return PROVIDER_LABELS.get(value) ?? '未启用'
}

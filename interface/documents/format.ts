// Sizes as every document and storage view writes them.

const KB = 1024
const MB = KB * 1024
const GB = MB * 1024

/** One decimal below 100 of the unit, none from 100 up: 1.5 KB, 100 KB, 5.0 GB. */
function inUnit(bytes: number, unit: number, name: string, wholeFrom100: boolean): string {
  const value = bytes / unit
  return `${wholeFrom100 && value >= 100 ? Math.round(value) : value.toFixed(1)} ${name}`
}

export function formatFileSize(bytes: number | string | null | undefined): string {
  const size = Number(bytes ?? 0) || 0
  if (size < KB) return `${size} B`
  if (size < MB) return inUnit(size, KB, 'KB', true)
  if (size < GB) return inUnit(size, MB, 'MB', true)
  return inUnit(size, GB, 'GB', false)
}

// The password center's list and editor rules: order, search, previews, the dirty check and
// how a failure is classified.
import type { VaultEntry, VaultEntryValues } from './models'

export const PREVIEW_LENGTH = 48
export const LOAD_RETRY_DELAY_MS = 300

function time(entry: VaultEntry): number {
  const value = Date.parse(entry.updatedAt)
  return Number.isNaN(value) ? -Infinity : value
}

/** Newest first. */
export function sortEntries(entries: readonly VaultEntry[]): VaultEntry[] {
  return [...entries].sort((a, b) => time(b) - time(a))
}

/** Replaces the entry with the same id, or adds it in front, then sorts. */
export function putEntry(entries: readonly VaultEntry[], entry: VaultEntry): VaultEntry[] {
  const index = entries.findIndex((item) => item.id === entry.id)
  return sortEntries(index < 0 ? [entry, ...entries] : entries.map((item, at) => (at === index ? entry : item)))
}

export function filterEntries(entries: readonly VaultEntry[], search: string): VaultEntry[] {
  const needle = search.trim().toLowerCase()
  if (needle === '') return [...entries]
  // Empty members are left out, so a word spanning two neighbouring members still matches.
  return entries.filter((entry) =>
    [entry.siteName, entry.websiteUrl, entry.accountName, entry.note]
      .filter((value) => value !== '')
      .join(' ')
      .toLowerCase()
      .includes(needle),
  )
}

export function entryPreview(entry: VaultEntry): string {
  const text = entry.note.trim() || entry.websiteUrl.trim()
  if (text === '') return '暂无备注'
  const characters = [...text]
  return characters.length > PREVIEW_LENGTH ? `${characters.slice(0, PREVIEW_LENGTH).join('')}...` : text
}

export function emptyValues(): VaultEntryValues {
  return { siteName: '', websiteUrl: '', accountName: '', password: '', note: '' }
}

export function valuesOf(entry: VaultEntry): VaultEntryValues {
  const { siteName, websiteUrl, accountName, password, note } = entry
  return { siteName, websiteUrl, accountName, password, note }
}

/** What is sent: blanks around every member but the password go. */
export function trimmedValues(values: VaultEntryValues): VaultEntryValues {
  return {
    siteName: values.siteName.trim(),
    websiteUrl: values.websiteUrl.trim(),
    accountName: values.accountName.trim(),
    password: values.password,
    note: values.note.trim(),
  }
}

/** Two forms with the same fingerprint hold the same entry; blanks added around texts do not count. */
export function formFingerprint(values: VaultEntryValues): string {
  return JSON.stringify(trimmedValues(values))
}

/** The warning that stops a save, or null. */
export function entryProblem(values: VaultEntryValues): string | null {
  if (values.siteName.trim() === '') return '请输入网站或应用名称'
  if (values.accountName.trim() === '') return '请输入登录账号'
  if (values.password.trim() === '') return '请输入密码'
  return null
}

export function isVaultAccessFailure(message: string): boolean {
  return message.includes('密码库访问已失效') || message.includes('无效的令牌')
}

export function isNetworkFailure(message: string): boolean {
  return ['网络连接异常', '请求超时', 'Network Error'].some((part) => message.includes(part))
}

// Vault records and the secondary-password rules.

export interface VaultEntry {
  id: string
  siteName: string
  websiteUrl: string
  accountName: string
  password: string
  note: string
  updatedAt: string
}

export interface VaultStatus {
  hasSecondaryPassword: boolean
  secondaryPasswordUpdatedAt: string | null
}

/** What the editor sends for a create or an update. */
export type VaultEntryValues = Pick<VaultEntry, 'siteName' | 'websiteUrl' | 'accountName' | 'password' | 'note'>

export const SECONDARY_PASSWORD_MIN_LENGTH = 6
export const VAULT_TOKEN_HEADER = 'x-password-vault-token'

type RawRecord = Record<string, unknown>

function text(raw: RawRecord, camel: string, snake: string): string {
  const value = raw[camel] ?? raw[snake]
  return typeof value === 'string' ? value : ''
}

export function normalizeVaultEntry(raw: RawRecord): VaultEntry {
  return {
    id: String(raw.id ?? ''),
    siteName: text(raw, 'siteName', 'site_name'),
    websiteUrl: text(raw, 'websiteUrl', 'website_url'),
    accountName: text(raw, 'accountName', 'account_name'),
    password: text(raw, 'password', 'password'),
    note: text(raw, 'note', 'note'),
    updatedAt: text(raw, 'updatedAt', 'updated_at'),
  }
}

export function normalizeVaultStatus(raw: RawRecord | null | undefined): VaultStatus {
  const date = raw?.secondaryPasswordUpdatedAt ?? raw?.secondary_password_updated_at
  return {
    hasSecondaryPassword: (raw?.hasSecondaryPassword ?? raw?.has_secondary_password) === true,
    secondaryPasswordUpdatedAt: typeof date === 'string' ? date : null,
  }
}

const characterCount = (value: string): number => [...value].length

export type AccessMode = 'setup' | 'verify'

/** The warning for the access dialog's fields, or null when they may be sent (trimmed). */
export function accessPasswordProblem(mode: AccessMode, password: string, confirmation: string): string | null {
  const value = password.trim()
  if (value === '') return mode === 'setup' ? '请先设置二级密码' : '请输入二级密码'
  if (characterCount(value) < SECONDARY_PASSWORD_MIN_LENGTH) return '二级密码至少需要 6 位'
  if (mode === 'setup' && value !== confirmation.trim()) return '两次输入的二级密码不一致'
  return null
}

/** The warning for the change dialog's fields, or null when they may be sent (trimmed). */
export function changePasswordProblem(current: string, next: string, confirmation: string): string | null {
  const [old, fresh, again] = [current.trim(), next.trim(), confirmation.trim()]
  if (old === '' || fresh === '' || again === '') return '请完整填写当前密码和新密码'
  if (characterCount(fresh) < SECONDARY_PASSWORD_MIN_LENGTH) return '新二级密码至少需要 6 位'
  if (fresh !== again) return '两次输入的新二级密码不一致'
  return null
}

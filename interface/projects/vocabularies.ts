// Labels and tag tones through which every view shows project, member and payment values,
// and the money format.
import type { TagType } from '@/core/colors'
import { own } from '@/core/lookup'

interface Term {
  label: string
  tone: TagType
}

function lookup(table: Record<string, Term>, value: string): Term {
  return own(table, value) ?? { label: value, tone: undefined }
}

/** Anything but "archived" is shown and edited as "active". */
export function projectStatusValue(status: string | null | undefined): 'active' | 'archived' {
  return status === 'archived' ? 'archived' : 'active'
}

export function projectStatusLabel(status: string | null | undefined): string {
  return projectStatusValue(status) === 'archived' ? '已归档' : '进行中'
}

const MEMBER_ROLES: Record<string, Term> = {
  owner: { label: '所有者', tone: 'danger' },
  admin: { label: '管理员', tone: 'warning' },
  editor: { label: '编辑者', tone: 'success' },
  viewer: { label: '查看者', tone: 'info' },
}

export function memberRoleLabel(role: string): string {
  return lookup(MEMBER_ROLES, role).label
}

export function memberRoleTone(role: string): TagType {
  return lookup(MEMBER_ROLES, role).tone
}

const PAYMENT_TYPES: Record<string, Term> = {
  initial: { label: '首期款', tone: 'primary' },
  progress: { label: '进度款', tone: 'success' },
  final: { label: '尾款', tone: 'warning' },
  warranty: { label: '质保金', tone: 'info' },
  other: { label: '其他', tone: undefined },
}

export function paymentTypeLabel(type: string): string {
  return lookup(PAYMENT_TYPES, type).label
}

export function paymentTypeTone(type: string): TagType {
  return lookup(PAYMENT_TYPES, type).tone
}

/** Anything but "completed" counts as still to be received. */
export function paymentStatusLabel(status: string): string {
  return status === 'completed' ? '已完成' : '待收款'
}

export function paymentStatusTone(status: string): TagType {
  return status === 'completed' ? 'success' : 'warning'
}

const AMOUNT_FORMAT = new Intl.NumberFormat('en-US', {
  minimumFractionDigits: 2,
  maximumFractionDigits: 2,
  useGrouping: true,
})

/** Money in yuan with thousands separators and two decimals, e.g. 1,234,567.50. */
export function formatAmount(value: number | string | null | undefined): string {
  if (value === null || value === undefined || value === '') return '0.00'
  const amount = typeof value === 'number' ? value : Number(value)
  return Number.isFinite(amount) ? AMOUNT_FORMAT.format(amount) : '0.00'
}

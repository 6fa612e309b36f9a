// Label tables of the draft cards: priorities, confidence, report types and scopes, missing fields.

import type { TagType } from '@/core/colors'
import { own } from '@/core/lookup'

export const PRIORITY_LABELS: Record<string, string> = { low: '低', medium: '中', high: '高', urgent: '紧急' }

export const CONFIDENCE_TAGS: Record<string, { text: string; type: TagType }> = {
  low: { text: '低置信', type: 'info' },
  medium: { text: '中置信', type: 'warning' },
  high: { text: '高置信', type: 'success' },
}

export const TASK_SCOPE_LABELS: Record<string, string> = { personal: '日常待办', project: '项目任务' }

const DRAFT_REPORT_TYPES: Record<string, string> = { daily: '日报', weekly: '周报', monthly: '月报' }
const REQUEST_REPORT_TYPES: Record<string, string> = { daily: '日报', weekly: '周报' }
const REPORT_SCOPES: Record<string, string> = { personal: '个人', project: '项目', mixed: '混合' }

const MISSING_FIELD_LABELS = {
  task: { title: '待办标题', due_date: '截止时间', dueDate: '截止时间', project_id: '所属项目', projectId: '所属项目' },
  project: {
    name: '项目名称',
    description: '项目描述',
    amount: '项目金额',
    plan_start_date: '开始时间',
    planStartDate: '开始时间',
    plan_end_date: '结束时间',
    planEndDate: '结束时间',
    color: '项目颜色',
  },
  report: {
    scope: '汇报范围',
    project_names: '关联项目',
    projectNames: '关联项目',
    date: '汇报日期',
    report_type: '报告类型',
    reportType: '报告类型',
  },
} satisfies Record<string, Record<string, string>>

export type DraftKind = keyof typeof MISSING_FIELD_LABELS

export function missingFieldsText(kind: DraftKind, fields: string[]): string {
  const labels: Record<string, string> = MISSING_FIELD_LABELS[kind]
  return fields.map((field) => own(labels, field) ?? field).join('、')
}

export function reportDraftTypeLabel(type: string): string {
  return own(DRAFT_REPORT_TYPES, type) ?? type
}

export function reportRequestTypeLabel(type: string): string {
  return own(REQUEST_REPORT_TYPES, type) ?? '待确认'
}

export function reportScopeLabel(scope: string): string {
  return own(REPORT_SCOPES, scope) ?? '待确认'
}

/** Colour of a project summary's status tag, by the words its free text holds. */
export function projectStatusTagType(status: string): TagType {
  const text = status.toLowerCase()
  if (['完成', 'done', 'completed'].some((word) => text.includes(word))) return 'success'
  if (['暂停', '风险', 'paused'].some((word) => text.includes(word))) return 'warning'
  if (['进行', 'active', 'progress'].some((word) => text.includes(word))) return 'primary'
  return 'info'
}

// Payment records: the totals of the tab, the form's defaults and values, and the request body.
import type { FormItemRule } from 'element-plus'
import type { PaymentRecord, PaymentRecordBody, PaymentType } from './models'
import { paymentTypeLabel } from './vocabularies'

export interface PaymentForm {
  amount: number
  type: PaymentType
  condition: string
  /** "YYYY-MM-DD" or empty. */
  expectedDate: string
  remark: string
}

export interface PaymentTotals {
  planned: number
  received: number
  outstanding: number
}

export function newPaymentForm(): PaymentForm {
  return { amount: 0, type: 'progress', condition: '', expectedDate: '', remark: '' }
}

export function paymentFormFrom(record: PaymentRecord): PaymentForm {
  return {
    amount: Number(record.amount) || 0,
    type: record.type as PaymentType,
    condition: record.condition ?? '',
    expectedDate: record.expected_date ? record.expected_date.split('T')[0] : '',
    remark: record.remark ?? '',
  }
}

export function paymentBodyFrom(form: PaymentForm): PaymentRecordBody {
  const body: PaymentRecordBody = {
    amount: form.amount,
    type: form.type,
    condition: form.condition,
    remark: form.remark,
  }
  if (form.expectedDate) body.expectedDate = form.expectedDate
  return body
}

// Summed in whole cents, so that 0.1 + 0.2 stays 0.30 however many records there are.
const cents = (amount: number | string) => Math.round((Number(amount) || 0) * 100)

export function paymentTotals(records: readonly PaymentRecord[]): PaymentTotals {
  let planned = 0
  let received = 0
  let outstanding = 0
  for (const record of records) {
    const amount = cents(record.amount)
    planned += amount
    if (record.status === 'completed') received += amount
    if (record.status === 'pending') outstanding += amount
  }
  return { planned: planned / 100, received: received / 100, outstanding: outstanding / 100 }
}

const PAYMENT_TYPES: readonly PaymentType[] = ['initial', 'progress', 'final', 'warranty', 'other']

export const PAYMENT_TYPE_OPTIONS = PAYMENT_TYPES.map((value) => ({ value, label: paymentTypeLabel(value) }))

export const PAYMENT_RULES: Record<'amount' | 'type', FormItemRule[]> = {
  amount: [
    { required: true, message: '请输入收款金额', trigger: 'blur' },
    { type: 'number', min: 0.01, message: '金额必须大于0', trigger: 'blur' },
  ],
  type: [{ required: true, message: '请选择收款性质', trigger: 'change' }],
}

import { describe, expect, it } from 'vitest'
import { newPaymentForm, paymentBodyFrom, paymentFormFrom, paymentTotals } from './payments'
import { makePayment } from './testProjects'
import { formatAmount } from './vocabularies'

describe('paymentTotals', () => {
  const formatted = (records: Parameters<typeof paymentTotals>[0]) =>
    Object.values(paymentTotals(records)).map((value) => formatAmount(value))

  it.each([
    ['nothing', [], ['0.00', '0.00', '0.00']],
    [
      'one completed and one pending',
      [makePayment({ id: '1', amount: 1000, status: 'completed' }), makePayment({ id: '2', amount: 500.5 })],
      ['1,500.50', '1,000.00', '500.50'],
    ],
    [
      'decimal strings and cents that do not add up in binary',
      [makePayment({ id: '1', amount: '0.1' }), makePayment({ id: '2', amount: 0.2, status: 'completed' })],
      ['0.30', '0.20', '0.10'],
    ],
    [
      'an unknown status counts in the plan only',
      [makePayment({ id: '1', amount: 10, status: 'cancelled' })],
      ['10.00', '0.00', '0.00'],
    ],
  ])('%s', (_name, records, expected) => {
    expect(formatted(records)).toEqual(expected)
  })
})

describe('payment form', () => {
  it('starts at 0, "progress" and empty texts', () => {
    expect(newPaymentForm()).toEqual({ amount: 0, type: 'progress', condition: '', expectedDate: '', remark: '' })
  })

  it('takes the day before "T" and empty texts for absent ones', () => {
    const record = makePayment({ id: '1', amount: '1200.5', expected_date: '2024-06-30T00:00:00Z', condition: null })
    expect(paymentFormFrom(record)).toEqual({
      amount: 1200.5,
      type: 'progress',
      condition: '',
      expectedDate: '2024-06-30',
      remark: '',
    })
  })

  it('leaves a cleared expected date out of the body', () => {
    const body = paymentBodyFrom({ ...newPaymentForm(), amount: 5 })
    expect(body).toEqual({ amount: 5, type: 'progress', condition: '', remark: '' })
    expect('expectedDate' in body).toBe(false)
    expect(paymentBodyFrom({ ...newPaymentForm(), expectedDate: '2024-06-30' }).expectedDate).toBe('2024-06-30')
  })
})

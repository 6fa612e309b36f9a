import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { ElMessage, ElMessageBox } from 'element-plus'
import { buttonByText } from '@/core/testing'
import { makePayment } from './testProjects'

vi.setConfig({ testTimeout: 30_000 })

const services = vi.hoisted(() => ({
  getPaymentRecords: vi.fn(),
  createPaymentRecord: vi.fn(),
  updatePaymentRecord: vi.fn(),
  deletePaymentRecord: vi.fn(),
  completePayment: vi.fn(),
}))
vi.mock('./projectService', () => ({ projectService: services }))

import PaymentRecords from './PaymentRecords.vue'

const PENDING = makePayment({ id: 'r1', amount: 500.5, expected_date: '2024-06-30T00:00:00Z' })
const COMPLETED = makePayment({ id: 'r2', amount: 1000, status: 'completed', actual_date: '2024-05-02' })

beforeEach(() => {
  for (const fn of Object.values(services)) fn.mockReset()
  services.getPaymentRecords.mockResolvedValue([COMPLETED, PENDING])
  vi.spyOn(ElMessage, 'success').mockImplementation((() => {}) as never)
  vi.spyOn(ElMessage, 'error').mockImplementation((() => {}) as never)
})
afterEach(() => {
  vi.restoreAllMocks()
  document.body.innerHTML = ''
})

async function mountTab(): Promise<VueWrapper> {
  const wrapper = mount(PaymentRecords, { props: { projectId: 'p1' }, attachTo: document.body })
  await flushPromises()
  return wrapper
}

const totals = (wrapper: VueWrapper) => wrapper.findAll('.payments__totals span').map((figure) => figure.text())
const completeButtons = () => [...document.querySelectorAll('button')].filter((button) => button.textContent?.trim() === '确认收款')

describe('PaymentRecords', () => {
  it('confirms a receipt, reloads and shows the new totals', async () => {
    const wrapper = await mountTab()
    expect(totals(wrapper)).toEqual(['总计划收款：¥1,500.50', '已收款：¥1,000.00', '待收款：¥500.50'])
    expect(completeButtons()).toHaveLength(1)

    const confirm = vi.spyOn(ElMessageBox, 'confirm').mockResolvedValue('confirm' as never)
    services.completePayment.mockResolvedValue({ ...PENDING, status: 'completed' })
    services.getPaymentRecords.mockResolvedValue([COMPLETED, { ...PENDING, status: 'completed', actual_date: '2024-07-01' }])
    completeButtons()[0].click()
    await flushPromises()

    expect(confirm).toHaveBeenCalledWith('确认已收到款项 ¥500.50 吗？', '确认收款', expect.objectContaining({ type: 'success' }))
    expect(services.completePayment).toHaveBeenCalledWith('p1', 'r1')
    expect(ElMessage.success).toHaveBeenCalledWith('收款确认成功')
    expect(totals(wrapper)).toEqual(['总计划收款：¥1,500.50', '已收款：¥1,500.50', '待收款：¥0.00'])
    expect(completeButtons()).toHaveLength(0)
  })

  it('does nothing when the confirmation is dismissed', async () => {
    await mountTab()
    vi.spyOn(ElMessageBox, 'confirm').mockRejectedValue('cancel')
    completeButtons()[0].click()
    await flushPromises()
    expect(services.completePayment).not.toHaveBeenCalled()
    expect(ElMessage.error).not.toHaveBeenCalled()
  })

  it('refuses an amount of 0 and adds a fresh record after a cancelled edit', async () => {
    const wrapper = await mountTab()
    const editButtons = [...document.querySelectorAll('button')].filter((b) => b.textContent?.trim() === '编辑')
    editButtons[1].click()
    await flushPromises()
    expect(document.querySelector('.el-dialog__title')?.textContent).toBe('编辑收款记录')
    buttonByText(wrapper.findComponent({ name: 'ElDialog' }), '取消').element.click()
    await flushPromises()

    await buttonByText(wrapper, '添加收款记录').trigger('click')
    await flushPromises()
    const dialog = wrapper.findComponent({ name: 'ElDialog' })
    expect(document.querySelector('.el-dialog__title')?.textContent).toBe('添加收款记录')
    await buttonByText(dialog, '添加').trigger('click')
    await vi.waitFor(() => expect(document.querySelector('.el-form-item__error')?.textContent?.trim()).toBe('金额必须大于0'))
    expect(services.createPaymentRecord).not.toHaveBeenCalled()

    const amount = document.querySelector<HTMLInputElement>('.el-input-number input')!
    amount.value = '0.01'
    amount.dispatchEvent(new Event('input'))
    amount.dispatchEvent(new Event('change'))
    await flushPromises()
    services.createPaymentRecord.mockResolvedValue(PENDING)
    await buttonByText(dialog, '添加').trigger('click')
    await flushPromises()
    expect(services.createPaymentRecord).toHaveBeenCalledWith({
      projectId: 'p1',
      amount: 0.01,
      type: 'progress',
      condition: '',
      remark: '',
    })
    expect(ElMessage.success).toHaveBeenCalledWith('收款记录添加成功')
  })
})

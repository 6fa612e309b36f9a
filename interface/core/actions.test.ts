import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { ElMessage } from 'element-plus'
import { runAction } from '@/core/actions'

let success: ReturnType<typeof vi.spyOn>
let failure: ReturnType<typeof vi.spyOn>
let log: ReturnType<typeof vi.spyOn>

beforeEach(() => {
  success = vi.spyOn(ElMessage, 'success').mockImplementation((() => {}) as never)
  failure = vi.spyOn(ElMessage, 'error').mockImplementation((() => {}) as never)
  log = vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => vi.restoreAllMocks())

describe('runAction', () => {
  it('answers the result and shows the success toast', async () => {
    expect(await runAction(async () => ({ id: 't1' }), { success: '待办创建成功', failure: '创建待办失败' })).toEqual({ id: 't1' })
    expect(success).toHaveBeenCalledWith('待办创建成功')
    expect(failure).not.toHaveBeenCalled()
  })

  it('answers true for a call that answers nothing, without a toast when none is named', async () => {
    expect(await runAction(async () => {}, { failure: '删除待办失败' })).toBe(true)
    expect(success).not.toHaveBeenCalled()
  })

  it.each([
    ['its own text', new Error('标题不能为空'), '标题不能为空'],
    ['no text', new Error(''), '创建待办失败'],
    ['a blank text', '   ', '创建待办失败'],
  ])('toasts a failure with %s and answers undefined', async (_name, error, text) => {
    expect(await runAction(() => Promise.reject(error), { success: '待办创建成功', failure: '创建待办失败' })).toBeUndefined()
    expect(failure).toHaveBeenCalledExactlyOnceWith(text)
    expect(success).not.toHaveBeenCalled()
    expect(log).not.toHaveBeenCalled()
  })

  it('logs a failure with the given prefix', async () => {
    const error = new Error('服务忙')
    await runAction(() => Promise.reject(error), { failure: '登录失败', log: '登录失败' })
    expect(log).toHaveBeenCalledWith('登录失败:', error)
  })

  it.each(['cancel', 'close'])('treats a confirmation dismissed with "%s" as no failure', async (reason) => {
    expect(await runAction(() => Promise.reject(reason), { success: '已删除', failure: '删除失败' })).toBeUndefined()
    expect(failure).not.toHaveBeenCalled()
    expect(success).not.toHaveBeenCalled()
  })
})

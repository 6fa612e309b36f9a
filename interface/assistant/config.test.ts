import { describe, expect, it } from 'vitest'
import {
  configFingerprint,
  configFromAnswer,
  configStatusTag,
  configUpdateBody,
  defaultAssistantConfig,
  validateConfig,
  type AssistantConfig,
} from '@/assistant/config'

function form(changes: Partial<AssistantConfig> = {}, dify: Partial<AssistantConfig['dify']> = {}): AssistantConfig {
  const base = defaultAssistantConfig()
  return { ...base, provider: 'dify', ...changes, dify: { ...base.dify, apiBaseUrl: 'https://api.dify.ai', apiKey: 'app-1', ...dify } }
}

describe('assistant configuration', () => {
  it.each([
    ['mode none skips every rule', form({ provider: 'none' }, { apiBaseUrl: 'ftp://x', apiKey: '' }), false, null],
    ['blank address', form({}, { apiBaseUrl: '  ' }), false, '请输入 Dify API 地址'],
    ['address without scheme', form({}, { apiBaseUrl: 'api.dify.ai' }), false, 'Dify API 地址必须以 http:// 或 https:// 开头'],
    ['address with blanks around it', form({}, { apiBaseUrl: '  HTTP://dify.local  ' }), false, null],
    ['no key and none stored', form({}, { apiKey: ' ' }), false, '请输入 Dify API Key'],
    ['blank key keeps a stored one', form({ hasApiKey: true }, { apiKey: '' }), false, null],
    ['blank key after clearing', form({ hasApiKey: true }, { apiKey: '' }), true, '请输入 Dify API Key'],
    ['key that is an address', form({}, { apiKey: 'HTTPS://api.dify.ai/v1' }), false, 'Dify API Key 看起来像地址，请填写应用 API Key，不要填写接口 URL'],
    ['time-out below 1000', form({}, { apiTimeout: 999 }), false, '超时时间不能小于 1000 毫秒'],
    ['emptied time-out', form({}, { apiTimeout: undefined as unknown as number }), false, '超时时间不能小于 1000 毫秒'],
  ])('%s', (_name, value, clearKey, message) => {
    expect(validateConfig(value, clearKey)).toBe(message)
  })

  it.each([
    [form({ configured: true }), '已启用 Dify', 'success'],
    [form({ configured: false }), 'Dify 待完善', 'warning'],
    [form({ provider: 'none', hasApiKey: true }, { apiBaseUrl: '' }), '已保存 Dify 配置，当前未启用', 'info'],
    [form({ provider: 'none' }), '已保存 Dify 配置，当前未启用', 'info'],
    [defaultAssistantConfig(), '默认 Mock 模式', 'info'],
  ])('status tag %#', (value, text, type) => {
    expect(configStatusTag(value)).toEqual({ text, type })
  })

  it('sends clearApiKey only for a cleared, blank key and the address as typed', () => {
    const typed = form({ hasApiKey: true }, { apiBaseUrl: ' https://x ', apiKey: '  ' })
    expect(configUpdateBody(typed, true)).toEqual({
      provider: 'dify', clearApiKey: true, dify: { apiBaseUrl: ' https://x ', apiKey: '', apiTimeout: 30000, userPrefix: 'pm-user' },
    })
    expect('clearApiKey' in configUpdateBody(form({}, { apiKey: ' new ' }), true)).toBe(false)
    expect(configUpdateBody(form({}, { apiKey: ' new ' }), true).dify.apiKey).toBe('new')
  })

  it('reads an answer with the key field blank and fingerprints what the user can change', () => {
    const read = configFromAnswer({ provider: 'dify', hasApiKey: true, apiKeyMasked: 'app-****1234', dify: { apiBaseUrl: 'https://x', apiKey: 'leak', apiTimeout: 5000, userPrefix: 'u' }, updatedAt: 't' })
    expect(read.dify.apiKey).toBe('')
    expect(read.apiKeyMasked).toBe('app-****1234')
    const baseline = configFingerprint(read, false)
    expect(configFingerprint({ ...read, configured: true }, false)).toBe(baseline)
    expect(configFingerprint(read, true)).not.toBe(baseline)
    expect(configFromAnswer(null)).toEqual(defaultAssistantConfig())
  })
})

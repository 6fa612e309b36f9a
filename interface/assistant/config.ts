// The user's assistant setting (mode "none" or "dify"), its validation, status tag and update body.

export type AssistantProvider = 'none' | 'dify'

export interface DifySettings {
  apiBaseUrl: string
  apiKey: string
  apiTimeout: number
  userPrefix: string
}

export interface AssistantConfig {
  provider: AssistantProvider
  configured: boolean
  hasApiKey: boolean
  apiKeyMasked: string
  dify: DifySettings
  updatedAt: string | null
}

export interface AssistantConfigUpdate {
  provider: AssistantProvider
  clearApiKey?: true
  dify: DifySettings
}

export function defaultAssistantConfig(): AssistantConfig {
  return {
    provider: 'none',
    configured: false,
    hasApiKey: false,
    apiKeyMasked: '',
    dify: { apiBaseUrl: '', apiKey: '', apiTimeout: 30000, userPrefix: 'pm-user' },
    updatedAt: null,
  }
}

/** The service's answer as the form holds it: the key field always blank. */
export function configFromAnswer(answer: Partial<AssistantConfig> | null | undefined): AssistantConfig {
  const defaults = defaultAssistantConfig()
  const dify: Partial<DifySettings> = answer?.dify ?? {}
  return {
    provider: answer?.provider === 'dify' ? 'dify' : 'none',
    configured: answer?.configured === true,
    hasApiKey: answer?.hasApiKey === true,
    apiKeyMasked: typeof answer?.apiKeyMasked === 'string' ? answer.apiKeyMasked : '',
    dify: {
      apiBaseUrl: typeof dify.apiBaseUrl === 'string' ? dify.apiBaseUrl : defaults.dify.apiBaseUrl,
      apiKey: '',
      apiTimeout: typeof dify.apiTimeout === 'number' ? dify.apiTimeout : defaults.dify.apiTimeout,
      userPrefix: typeof dify.userPrefix === 'string' ? dify.userPrefix : defaults.dify.userPrefix,
    },
    updatedAt: typeof answer?.updatedAt === 'string' ? answer.updatedAt : null,
  }
}

export function configFingerprint(form: AssistantConfig, clearKey: boolean): string {
  const { apiBaseUrl, apiKey, apiTimeout, userPrefix } = form.dify
  return JSON.stringify([form.provider, apiBaseUrl, apiKey, apiTimeout, userPrefix, clearKey])
}

const HTTP_ADDRESS = /^https?:\/\//i

/** The first rule the form breaks, or null; only mode "dify" is checked. */
export function validateConfig(form: AssistantConfig, clearKey: boolean): string | null {
  if (form.provider !== 'dify') return null
  const address = form.dify.apiBaseUrl.trim()
  const key = form.dify.apiKey.trim()
  if (address === '') return '请输入 Dify API 地址'
  if (!HTTP_ADDRESS.test(address)) return 'Dify API 地址必须以 http:// 或 https:// 开头'
  if (key === '' && (!form.hasApiKey || clearKey)) return '请输入 Dify API Key'
  if (HTTP_ADDRESS.test(key)) return 'Dify API Key 看起来像地址，请填写应用 API Key，不要填写接口 URL'
  const timeout = form.dify.apiTimeout as unknown
  if (typeof timeout !== 'number' || !Number.isFinite(timeout) || timeout < 1000) return '超时时间不能小于 1000 毫秒'
  return null
}

export function configStatusTag(form: AssistantConfig): { text: string; type: 'success' | 'warning' | 'info' } {
  if (form.provider === 'dify') {
    return form.configured ? { text: '已启用 Dify', type: 'success' } : { text: 'Dify 待完善', type: 'warning' }
  }
  if (form.hasApiKey || form.dify.apiBaseUrl !== '') return { text: '已保存 Dify 配置，当前未启用', type: 'info' }
  return { text: '默认 Mock 模式', type: 'info' }
}

export function configUpdateBody(form: AssistantConfig, clearKey: boolean): AssistantConfigUpdate {
  const key = form.dify.apiKey.trim()
  const body: AssistantConfigUpdate = {
    provider: form.provider,
    dify: {
      apiBaseUrl: form.dify.apiBaseUrl,
      apiKey: key,
      apiTimeout: form.dify.apiTimeout,
      userPrefix: form.dify.userPrefix,
    },
  }
  if (clearKey && key === '') body.clearApiKey = true
  return body
}

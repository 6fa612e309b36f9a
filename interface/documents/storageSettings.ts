// The storage dialog's form rules: defaults, completeness check, change snapshot and status tag.
import type { AliyunOssSettings, StorageConfig, StorageConfigBody, StorageProvider, TencentCosSettings } from './models'

export type TagTone = 'success' | 'warning' | 'info'

export const TENCENT_INCOMPLETE_TEXT = '请完整填写腾讯云 COS 的 SecretId、SecretKey、存储桶和地域'
export const ALIYUN_INCOMPLETE_TEXT = '请完整填写阿里云 OSS 的 AccessKeyId、AccessKeySecret、存储桶、地域和 Endpoint'

const TENCENT_REQUIRED: (keyof TencentCosSettings)[] = ['secretId', 'secretKey', 'bucket', 'region']
const ALIYUN_REQUIRED: (keyof AliyunOssSettings)[] = ['accessKeyId', 'accessKeySecret', 'bucket', 'region', 'endpoint']

export function defaultTencentCos(): TencentCosSettings {
  return { secretId: '', secretKey: '', bucket: '', region: '', pathPrefix: '', customDomain: '' }
}

export function defaultAliyunOss(): AliyunOssSettings {
  return { accessKeyId: '', accessKeySecret: '', bucket: '', region: '', endpoint: '', pathPrefix: '', customDomain: '' }
}

export function defaultStorageConfig(): StorageConfig {
  return {
    provider: 'none',
    configured: false,
    configuredProviders: { tencentCos: false, aliyunOss: false },
    tencentCos: defaultTencentCos(),
    aliyunOss: defaultAliyunOss(),
    updatedAt: null,
  }
}

const PROVIDERS: StorageProvider[] = ['none', 'tencent_cos', 'aliyun_oss']

/** Copies a response field by field over the defaults; anything missing or of the wrong kind stays default. */
export function configFromResponse(response: Partial<StorageConfig> | null | undefined): StorageConfig {
  const config = defaultStorageConfig()
  if (!response) return config
  const text = (value: unknown) => (typeof value === 'string' ? value : '')
  if (PROVIDERS.includes(response.provider as StorageProvider)) config.provider = response.provider as StorageProvider
  config.configured = response.configured === true
  config.configuredProviders = {
    tencentCos: response.configuredProviders?.tencentCos === true,
    aliyunOss: response.configuredProviders?.aliyunOss === true,
  }
  for (const key of Object.keys(config.tencentCos) as (keyof TencentCosSettings)[]) {
    config.tencentCos[key] = text(response.tencentCos?.[key])
  }
  for (const key of Object.keys(config.aliyunOss) as (keyof AliyunOssSettings)[]) {
    config.aliyunOss[key] = text(response.aliyunOss?.[key])
  }
  config.updatedAt = typeof response.updatedAt === 'string' && response.updatedAt ? response.updatedAt : null
  return config
}

/** The warning for the chosen provider's missing required fields, or null when it may be saved. */
export function storageCheckMessage(config: StorageConfigBody): string | null {
  const blank = (value: string) => !value || value.trim() === ''
  if (config.provider === 'tencent_cos' && TENCENT_REQUIRED.some((key) => blank(config.tencentCos[key]))) {
    return TENCENT_INCOMPLETE_TEXT
  }
  if (config.provider === 'aliyun_oss' && ALIYUN_REQUIRED.some((key) => blank(config.aliyunOss[key]))) {
    return ALIYUN_INCOMPLETE_TEXT
  }
  return null
}

/** The part of the form a save sends, copied so later edits do not change it. */
export function storageSnapshot(config: StorageConfigBody): StorageConfigBody {
  return { provider: config.provider, tencentCos: { ...config.tencentCos }, aliyunOss: { ...config.aliyunOss } }
}

export function sameStorageSettings(a: StorageConfigBody, b: StorageConfigBody): boolean {
  const sameBlock = <T extends object>(x: T, y: T) => (Object.keys(x) as (keyof T)[]).every((key) => x[key] === y[key])
  return a.provider === b.provider && sameBlock(a.tencentCos, b.tencentCos) && sameBlock(a.aliyunOss, b.aliyunOss)
}

export function storageStatusTag(
  provider: StorageProvider,
  configuredProviders: StorageConfig['configuredProviders'],
): { text: string; tone: TagTone } {
  if (provider === 'tencent_cos') {
    return configuredProviders.tencentCos
      ? { text: '已启用腾讯云 COS', tone: 'success' }
      : { text: '腾讯云 COS 待完善', tone: 'warning' }
  }
  if (provider === 'aliyun_oss') {
    return configuredProviders.aliyunOss
      ? { text: '已启用阿里云 OSS', tone: 'success' }
      : { text: '阿里云 OSS 待完善', tone: 'warning' }
  }
  return { text: '未启用个人存储', tone: 'info' }
}

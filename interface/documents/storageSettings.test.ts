import { describe, expect, it } from 'vitest'
import type { StorageConfig } from './models'
import {
  ALIYUN_INCOMPLETE_TEXT,
  configFromResponse,
  defaultStorageConfig,
  sameStorageSettings,
  storageCheckMessage,
  storageSnapshot,
  storageStatusTag,
  TENCENT_INCOMPLETE_TEXT,
} from './storageSettings'

function completeConfig(): StorageConfig {
  const config = defaultStorageConfig()
  config.tencentCos = { ...config.tencentCos, secretId: 'AKID', secretKey: 'k', bucket: 'b-125', region: 'ap-shanghai' }
  config.aliyunOss = {
    ...config.aliyunOss,
    accessKeyId: 'LTAI',
    accessKeySecret: 's',
    bucket: 'b',
    region: 'cn-shanghai',
    endpoint: 'oss-cn-shanghai.aliyuncs.com',
  }
  return config
}

describe('storage dialog check', () => {
  it('checks only the chosen provider, with blanks counting as missing', () => {
    const config = completeConfig()
    expect(storageCheckMessage({ ...config, provider: 'tencent_cos' })).toBeNull()
    expect(storageCheckMessage({ ...config, provider: 'aliyun_oss' })).toBeNull()
    config.aliyunOss.endpoint = '   '
    expect(storageCheckMessage({ ...config, provider: 'aliyun_oss' })).toBe(ALIYUN_INCOMPLETE_TEXT)
    expect(storageCheckMessage({ ...config, provider: 'tencent_cos' })).toBeNull()
    config.tencentCos.region = ''
    expect(storageCheckMessage({ ...config, provider: 'tencent_cos' })).toBe(TENCENT_INCOMPLETE_TEXT)
    expect(storageCheckMessage({ ...config, provider: 'none' })).toBeNull()
  })

  it('treats optional fields as optional', () => {
    const config = completeConfig()
    config.tencentCos.pathPrefix = ''
    config.aliyunOss.customDomain = ''
    expect(storageCheckMessage({ ...config, provider: 'tencent_cos' })).toBeNull()
  })
})

describe('storage dialog snapshot', () => {
  it('is a copy: later edits are changes, switching back is none', () => {
    const form = completeConfig()
    form.provider = 'tencent_cos'
    const snapshot = storageSnapshot(form)
    expect(sameStorageSettings(form, snapshot)).toBe(true)
    form.tencentCos.bucket = 'other'
    expect(sameStorageSettings(form, snapshot)).toBe(false)
    form.tencentCos.bucket = 'b-125'
    form.provider = 'none'
    expect(sameStorageSettings(form, snapshot)).toBe(false)
    form.provider = 'tencent_cos'
    expect(sameStorageSettings(form, snapshot)).toBe(true)
    form.aliyunOss.endpoint = 'x'
    expect(sameStorageSettings(form, snapshot)).toBe(false)
  })

  it('copies a response over the defaults field by field', () => {
    const config = configFromResponse({
      provider: 'aliyun_oss',
      configuredProviders: { tencentCos: false, aliyunOss: true },
      aliyunOss: { accessKeyId: 'LTAI' } as StorageConfig['aliyunOss'],
      updatedAt: '2026-01-02T03:04:05Z',
    })
    expect(config.provider).toBe('aliyun_oss')
    expect(config.aliyunOss.accessKeyId).toBe('LTAI')
    expect(config.aliyunOss.endpoint).toBe('')
    expect(config.tencentCos).toEqual(defaultStorageConfig().tencentCos)
    expect(config.configuredProviders).toEqual({ tencentCos: false, aliyunOss: true })
    expect(configFromResponse(undefined)).toEqual(defaultStorageConfig())
    expect(configFromResponse({ provider: 'ftp' as never }).provider).toBe('none')
  })
})

describe('storage status tag', () => {
  it.each([
    ['tencent_cos', { tencentCos: true, aliyunOss: false }, '已启用腾讯云 COS', 'success'],
    ['tencent_cos', { tencentCos: false, aliyunOss: true }, '腾讯云 COS 待完善', 'warning'],
    ['aliyun_oss', { tencentCos: false, aliyunOss: true }, '已启用阿里云 OSS', 'success'],
    ['aliyun_oss', { tencentCos: true, aliyunOss: false }, '阿里云 OSS 待完善', 'warning'],
    ['none', { tencentCos: true, aliyunOss: true }, '未启用个人存储', 'info'],
  ] as const)('%s with flags %o reads %s', (provider, flags, text, tone) => {
    expect(storageStatusTag(provider, flags)).toEqual({ text, tone })
  })
})

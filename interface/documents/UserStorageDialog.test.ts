import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { ElMessage } from 'element-plus'
import { buttonByText, mountWithKit, resetViewBetweenTests } from '@/core/testing'
import { documentService } from './documentService'
import { storageService } from './storageService'
import { defaultStorageConfig } from './storageSettings'
import UserStorageDialog from './UserStorageDialog.vue'

resetViewBetweenTests()
// Mounting kit dialogs is slow on a busy machine.
vi.setConfig({ testTimeout: 20000 })

function stubService(config = defaultStorageConfig()) {
  vi.spyOn(ElMessage, 'warning').mockImplementation((() => {}) as never)
  const load = vi.spyOn(storageService, 'getStorageConfig').mockResolvedValue(config)
  const save = vi.spyOn(storageService, 'updateStorageConfig').mockImplementation(async (body) => ({
    ...defaultStorageConfig(),
    ...body,
    configuredProviders: { tencentCos: true, aliyunOss: false },
    tencentCos: { ...body.tencentCos, secretKey: '********cret' },
  }))
  const usage = vi.spyOn(documentService, 'getStorageUsage').mockRejectedValue(new Error('down'))
  return { load, save, usage }
}

async function openDialog() {
  const { wrapper } = await mountWithKit(UserStorageDialog, { props: { modelValue: true } })
  await flushPromises()
  return wrapper
}

const inputByPlaceholder = (placeholder: string) =>
  document.querySelector<HTMLInputElement>(`input[placeholder="${placeholder}"]`)!

async function type(placeholder: string, value: string) {
  const input = inputByPlaceholder(placeholder)
  input.value = value
  input.dispatchEvent(new Event('input'))
  await flushPromises()
}

async function choose(label: string) {
  const option = [...document.querySelectorAll<HTMLElement>('.el-radio-button')].find((el) => el.textContent?.trim() === label)!
  option.querySelector('input')!.click()
  await flushPromises()
}

describe('UserStorageDialog', () => {
  it('shows settings when the usage fails, with zero figures', async () => {
    stubService()
    await openDialog()
    expect(ElMessage.error).toHaveBeenCalledWith('down')
    expect(document.body.textContent).toContain('0 份 / 0 B')
    expect(document.body.textContent).toContain('还没有登记文档，占用统计会在文档中心创建后自动累计。')
    expect(document.querySelector('[data-testid="storage-status"]')!.textContent).toBe('未启用个人存储')
  })

  it('warns about incomplete Aliyun settings and sends nothing', async () => {
    const { save } = stubService()
    const wrapper = await openDialog()
    await choose('阿里云 OSS')
    expect(document.querySelector('[data-testid="storage-status"]')!.textContent).toBe('阿里云 OSS 待完善')
    await type('请输入阿里云 AccessKeyId', 'LTAI')
    await buttonByText(wrapper.findComponent({ name: 'ElDialog' }), '保存').trigger('click')
    expect(ElMessage.warning).toHaveBeenCalledWith(
      '请完整填写阿里云 OSS 的 AccessKeyId、AccessKeySecret、存储桶、地域和 Endpoint',
    )
    expect(save).not.toHaveBeenCalled()
  })

  it('closes without a request when nothing changed, and sends both blocks otherwise', async () => {
    const { save } = stubService()
    const wrapper = await openDialog()
    const dialog = wrapper.findComponent({ name: 'ElDialog' })
    await buttonByText(dialog, '保存').trigger('click')
    expect(save).not.toHaveBeenCalled()
    expect(wrapper.emitted('update:modelValue')).toEqual([[false]])

    await choose('腾讯云 COS')
    await type('请输入腾讯云 SecretId', 'AKID')
    await type('请输入腾讯云 SecretKey', 'the-secret')
    await type('例如 bucket-1250000000', 'docs-125')
    await type('例如 ap-shanghai', 'ap-shanghai ')
    await choose('暂不启用')
    await choose('腾讯云 COS')
    expect(inputByPlaceholder('请输入腾讯云 SecretId').value).toBe('AKID')
    await buttonByText(dialog, '保存').trigger('click')
    await flushPromises()
    expect(save).toHaveBeenCalledTimes(1)
    const body = save.mock.calls[0][0]
    expect(body.provider).toBe('tencent_cos')
    expect(body.tencentCos).toMatchObject({ secretId: 'AKID', secretKey: 'the-secret', region: 'ap-shanghai ' })
    expect(body.aliyunOss).toEqual(defaultStorageConfig().aliyunOss)
    expect(ElMessage.success).toHaveBeenCalledWith('个人存储配置已更新')
    expect(inputByPlaceholder('请输入腾讯云 SecretKey').value).toBe('********cret')
    expect(document.querySelector('[data-testid="storage-status"]')!.textContent).toBe('已启用腾讯云 COS')
  })
})

import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { ElMessage } from 'element-plus'
import { defineComponent, h, ref } from 'vue'
import * as desktop from '@/core/desktopServices'
import { apiClient } from '@/core/http'
import UserVersionDialog from '@/core/account/UserVersionDialog.vue'
import { mountWithKit, resetViewBetweenTests } from '@/core/testing'

resetViewBetweenTests()

function latest(status: string, configured: boolean, message: string) {
  const data = { currentVersion: '0.1.8', latestVersion: null, hasUpdate: false, configured, notes: '', publishedAt: 'soon', downloadUrl: null, status, message }
  return { data: { data, message: '成功', code: 0 } } as never
}

async function mountDialog() {
  const open = ref(false)
  const Host = defineComponent(() => () => h(UserVersionDialog, { modelValue: open.value, 'onUpdate:modelValue': (v: boolean) => (open.value = v) }))
  const view = await mountWithKit(Host)
  open.value = true
  await flushPromises()
  return view
}

const text = () => document.querySelector('.el-dialog')?.textContent ?? ''
const clickButton = async (label: string) => {
  ;[...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === label)!.click()
  await flushPromises()
}

describe('UserVersionDialog', () => {
  it('fetches on open and, when the source is not configured, warns with the service message without asking the shell', async () => {
    const get = vi.spyOn(apiClient, 'get').mockResolvedValue(latest('not_configured', false, '服务端还未配置完整更新包、版本号和签名。'))
    const warning = vi.spyOn(ElMessage, 'warning').mockImplementation((() => {}) as never)
    const check = vi.spyOn(desktop, 'checkForUpdate')
    await mountDialog()
    expect(get).toHaveBeenCalledOnce()
    expect(text()).toContain('未配置')
    expect(text()).toContain('soon')
    expect(text()).toContain('未发布')
    await clickButton('检查更新')
    expect(get).toHaveBeenCalledTimes(2)
    expect(warning).toHaveBeenCalledWith('服务端还未配置完整更新包、版本号和签名。')
    expect(check).not.toHaveBeenCalled()
  })

  it('shows a failed fetch as a warning banner without a toast', async () => {
    vi.spyOn(apiClient, 'get').mockRejectedValue(new Error('服务不可用'))
    await mountDialog()
    expect(document.querySelector('.el-alert')?.textContent).toContain('服务不可用')
    expect(ElMessage.error).not.toHaveBeenCalled()
  })

  it('in a browser tells the user to update from the desktop program', async () => {
    vi.spyOn(apiClient, 'get').mockResolvedValue(latest('update_available', true, '发现新版本'))
    const info = vi.spyOn(ElMessage, 'info').mockImplementation((() => {}) as never)
    await mountDialog()
    await clickButton('检查更新')
    expect(info).toHaveBeenCalledWith('当前已是最新版本')
    expect(text()).toContain('当前是网页环境，只展示服务端最新版本信息。在线更新仅在桌面安装包内可用。')
  })
})

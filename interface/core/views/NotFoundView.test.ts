import { describe, expect, it } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { buttonByText, mountWithKit, resetViewBetweenTests } from '@/core/testing'
import NotFoundView from '@/core/views/NotFoundView.vue'

resetViewBetweenTests()

describe('NotFoundView', () => {
  it('says the page does not exist and leads back to the start page', async () => {
    const { wrapper, router } = await mountWithKit(NotFoundView, { path: '/no-such-page', paths: ['/'] })
    expect(wrapper.text()).toContain('页面不存在')
    await buttonByText(wrapper, '返回指挥大厅').trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/')
  })
})

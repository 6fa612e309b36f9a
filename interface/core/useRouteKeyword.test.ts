import { describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { defineComponent, h, type Ref } from 'vue'
import { createMemoryHistory, createRouter, type Router } from 'vue-router'
import { keywordRouteSettled } from '@/core/testing'
import { useRouteKeyword } from './useRouteKeyword'

const Blank = { render: () => null }

async function openSearch(path: string): Promise<{ router: Router; keyword: Ref<string> }> {
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/list', name: 'List', component: Blank },
      { path: '/other', name: 'Other', component: Blank },
    ],
  })
  await router.push(path)
  await router.isReady()
  let keyword!: Ref<string>
  const Search = defineComponent({
    setup() {
      keyword = useRouteKeyword('List')
      return () => h('div')
    },
  })
  mount(Search, { global: { plugins: [router] } })
  return { router, keyword }
}

describe('useRouteKeyword', () => {
  it('takes the text from the address and sends a burst of typing there once, trimmed', async () => {
    const { router, keyword } = await openSearch('/list?keyword=a&tab=x')
    expect(keyword.value).toBe('a')
    const replace = vi.spyOn(router, 'replace')
    for (const text of ['ab', 'abc', 'abc ']) {
      keyword.value = text
      await flushPromises()
    }
    expect(router.currentRoute.value.query.keyword).toBe('a')
    await keywordRouteSettled()
    expect(replace).toHaveBeenCalledTimes(1)
    expect(router.currentRoute.value.query).toEqual({ tab: 'x', keyword: 'abc' })
    expect(keyword.value).toBe('abc ')
  })

  it('keeps text typed while its own earlier write was on the way', async () => {
    const { router, keyword } = await openSearch('/list')
    const replace = router.replace.bind(router)
    vi.spyOn(router, 'replace').mockImplementationOnce((to) => {
      keyword.value = 'abc'
      return replace(to)
    })
    keyword.value = 'ab'
    await keywordRouteSettled()
    expect(router.currentRoute.value.query.keyword).toBe('ab')
    expect(keyword.value).toBe('abc')
    await keywordRouteSettled()
    expect(router.currentRoute.value.query.keyword).toBe('abc')
  })

  it.each([
    ['a new address keyword', '/list?keyword=z', 'z', { keyword: 'z' }],
    ['a move to another page', '/other', 'ab', {}],
  ])('drops typing not yet sent on %s', async (_case, next, text, query) => {
    const { router, keyword } = await openSearch('/list')
    keyword.value = 'ab'
    await router.replace(next)
    await keywordRouteSettled()
    expect(router.currentRoute.value.query).toEqual(query)
    expect(keyword.value).toBe(text)
  })
})

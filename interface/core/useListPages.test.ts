import { describe, expect, it } from 'vitest'
import { effectScope, nextTick, ref } from 'vue'
import { useListPages } from './useListPages'

function pages(count: number, withReset: boolean) {
  const items = ref(Array.from({ length: count }, (_, i) => i))
  const filter = ref('')
  const scope = effectScope()
  const list = scope.run(() =>
    useListPages(() => items.value, { pageSize: 10, ...(withReset ? { resetOn: () => filter.value } : {}) }),
  )!
  return { items, filter, list, shown: () => list.visible.value.length }
}

describe('useListPages', () => {
  it('shows a page, then one more at a time, and reveals the pages up to an item', () => {
    const { list, shown } = pages(45, false)
    expect(shown()).toBe(10)
    list.showMore()
    expect(shown()).toBe(20)
    list.reveal(19)
    expect(shown()).toBe(20)
    list.reveal(33)
    expect(shown()).toBe(40)
    expect(list.remaining.value).toBe(5)
  })

  it.each([
    ['without resetOn, any new list', false, 10],
    ['with resetOn, not a list changed in place', true, 30],
  ])('starts again from the first page: %s', async (_case, withReset, expected) => {
    const { items, list, shown } = pages(45, withReset)
    list.reveal(25)
    items.value = items.value.slice(1)
    await nextTick()
    expect(shown()).toBe(expected)
  })

  it('starts again from the first page when the resetOn source changes', async () => {
    const { filter, list, shown } = pages(45, true)
    list.reveal(25)
    filter.value = 'x'
    await nextTick()
    expect(shown()).toBe(10)
  })
})

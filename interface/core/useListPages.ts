// Renders a long list a page at a time, so that showing thousands of records costs one page
// of components per frame. A new list starts again from its first page.
import { computed, onBeforeUnmount, ref, watch, type Ref } from 'vue'

export interface ListPagesOptions {
  pageSize: number
  /**
   * The scrolling container: with it, the next page is added when the sentinel element (placed
   * after the last shown item) comes within `reach` of its visible end.
   */
  root?: Ref<HTMLElement | null>
  reach?: string
}

export function useListPages<T>(items: () => readonly T[], { pageSize, root, reach = '600px' }: ListPagesOptions) {
  const shownCount = ref(pageSize)
  const visible = computed(() => items().slice(0, shownCount.value))
  const remaining = computed(() => Math.max(0, items().length - shownCount.value))
  const sentinel = ref<HTMLElement | null>(null)
  let observer: IntersectionObserver | null = null

  function showMore(): void {
    shownCount.value += pageSize
  }

  /** Function ref for the sentinel element. */
  function setSentinel(element: unknown): void {
    sentinel.value = element instanceof HTMLElement ? element : null
  }

  watch(items, () => {
    shownCount.value = pageSize
  })

  // The sentinel is a new element after each page (keyed by `shownCount`), so a page that still
  // leaves it within reach is followed by another one in a later frame.
  watch(sentinel, (element) => {
    observer?.disconnect()
    observer = null
    if (!root || !element || typeof IntersectionObserver === 'undefined') return
    observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting)) showMore()
      },
      { root: root.value, rootMargin: `0px 0px ${reach} 0px` },
    )
    observer.observe(element)
  })

  onBeforeUnmount(() => observer?.disconnect())

  return { visible, remaining, shownCount, setSentinel, showMore }
}

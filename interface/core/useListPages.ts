// Renders a long list a page at a time, so that showing thousands of records costs one page
// of components per frame. A new list starts again from its first page.
import { computed, onBeforeUnmount, ref, watch, type Ref } from 'vue'

export interface ListPagesOptions {
  pageSize: number
  /**
   * The scrolling container: the next page is added when the sentinel element (placed after the
   * last shown item) comes within `reach` of its visible end. Without it, the window's.
   */
  root?: Ref<HTMLElement | null>
  reach?: string
  /**
   * What makes a new list (a keyword, a filter): only its change starts again from the first
   * page, so that records saved or removed in place keep the rows the user scrolled to. Without
   * it, any change of the items does.
   */
  resetOn?: () => unknown
}

export function useListPages<T>(
  items: () => readonly T[],
  { pageSize, root, reach = '600px', resetOn }: ListPagesOptions,
) {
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

  /** Shows the pages up to the item at `index` (one to be scrolled to or focused). */
  function reveal(index: number): void {
    if (index >= shownCount.value) shownCount.value = (Math.floor(index / pageSize) + 1) * pageSize
  }

  watch(resetOn ?? items, () => {
    shownCount.value = pageSize
  })

  // The sentinel is a new element after each page (keyed by `shownCount`), so a page that still
  // leaves it within reach is followed by another one in a later frame.
  watch(sentinel, (element) => {
    observer?.disconnect()
    observer = null
    if (!element || typeof IntersectionObserver === 'undefined') return
    observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting)) showMore()
      },
      { root: root?.value ?? null, rootMargin: `0px 0px ${reach} 0px` },
    )
    observer.observe(element)
  })

  onBeforeUnmount(() => observer?.disconnect())

  return { visible, remaining, shownCount, setSentinel, showMore, reveal }
}

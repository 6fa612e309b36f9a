import { ref, watch, type Ref } from 'vue'
import { useRoute, useRouter, type LocationQuery } from 'vue-router'

function keywordOf(query: LocationQuery): string {
  const value = query.keyword
  return typeof value === 'string' ? value : ''
}

/**
 * A view's search text kept in step with the address's `keyword`, both ways, while the route
 * named `routeName` is shown. The address is replaced, never pushed, so typing adds no history.
 */
export function useRouteKeyword(routeName: string): Ref<string> {
  const route = useRoute()
  const router = useRouter()
  const text = ref(keywordOf(route.query))

  watch(
    () => route.query.keyword,
    () => {
      if (route.name !== routeName) return
      const keyword = keywordOf(route.query)
      if (keyword !== text.value) text.value = keyword
    },
  )

  watch(text, (value) => {
    if (route.name !== routeName) return
    const trimmed = value.trim()
    if (trimmed === keywordOf(route.query)) return
    const { keyword: _previous, ...rest } = route.query
    void router.replace({ path: route.path, query: trimmed ? { ...rest, keyword: trimmed } : rest })
  })

  return text
}

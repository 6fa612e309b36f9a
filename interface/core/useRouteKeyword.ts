import { ref, watch, type Ref } from 'vue'
import { useRoute, useRouter, type LocationQuery, type RouteLocationNormalizedLoaded } from 'vue-router'

function keywordOf(query: LocationQuery): string {
  const value = query.keyword
  return typeof value === 'string' ? value : ''
}

/**
 * A view's search text kept in step with the address's `keyword`, both ways, while the route
 * named `belongsTo` is shown (or, for a view embedded in other pages, while `belongsTo` says the
 * current route is its own). The address is replaced, never pushed, so typing adds no history.
 */
export function useRouteKeyword(belongsTo: string | ((route: RouteLocationNormalizedLoaded) => boolean)): Ref<string> {
  const route = useRoute()
  const router = useRouter()
  const belongs = () => (typeof belongsTo === 'string' ? route.name === belongsTo : belongsTo(route))
  const text = ref(belongs() ? keywordOf(route.query) : '')

  watch(
    () => route.query.keyword,
    () => {
      if (!belongs()) return
      const keyword = keywordOf(route.query)
      if (keyword !== text.value) text.value = keyword
    },
  )

  watch(text, (value) => {
    if (!belongs()) return
    const trimmed = value.trim()
    if (trimmed === keywordOf(route.query)) return
    const { keyword: _previous, ...rest } = route.query
    void router.replace({ path: route.path, query: trimmed ? { ...rest, keyword: trimmed } : rest })
  })

  return text
}

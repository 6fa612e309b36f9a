import { onBeforeUnmount, ref, watch, type Ref } from 'vue'
import { useRoute, useRouter, type LocationQuery, type RouteLocationNormalizedLoaded } from 'vue-router'

/**
 * How long typing must pause before the address follows. A route change re-renders the whole
 * frame, far more than a keystroke of filtering costs, so the list filters at once and the
 * address catches up once.
 */
export const KEYWORD_ROUTE_DELAY_MS = 250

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
  let pendingWrite: ReturnType<typeof setTimeout> | null = null
  // The keyword last sent to the address: its arrival is no news, even if typing went on since.
  let sent: string | null = null

  function cancelWrite(): void {
    if (pendingWrite !== null) clearTimeout(pendingWrite)
    pendingWrite = null
  }

  function writeRoute(): void {
    pendingWrite = null
    if (!belongs()) return
    const trimmed = text.value.trim()
    if (trimmed === keywordOf(route.query)) return
    const { keyword: _previous, ...rest } = route.query
    sent = trimmed
    void router.replace({ path: route.path, query: trimmed ? { ...rest, keyword: trimmed } : rest })
  }

  // An address that changes on its own (another view, the global search) wins over typing
  // that has not reached it yet.
  watch(
    () => route.query.keyword,
    () => {
      if (!belongs()) return
      const keyword = keywordOf(route.query)
      const echo = keyword === sent
      sent = null
      if (echo || keyword === text.value.trim()) return
      cancelWrite()
      text.value = keyword
    },
  )

  watch(text, () => {
    cancelWrite()
    if (belongs()) pendingWrite = setTimeout(writeRoute, KEYWORD_ROUTE_DELAY_MS)
  })

  onBeforeUnmount(cancelWrite)

  return text
}

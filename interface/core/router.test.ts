import { describe, expect, it } from 'vitest'
import { createMemoryHistory, createRouter } from 'vue-router'
import { defineComponent } from 'vue'
import { guardRoute, routes } from '@/core/router'

const Blank = defineComponent({ render: () => null })

// The real route table with its views swapped for blanks, so only paths and meta matter.
function blankViews(records: typeof routes): typeof routes {
  return records.map((record) => ({
    ...record,
    ...('component' in record && record.component ? { component: Blank } : {}),
    ...(record.children ? { children: blankViews(record.children) } : {}),
  })) as typeof routes
}

async function land(path: string, signedIn: boolean): Promise<string> {
  const router = createRouter({ history: createMemoryHistory(), routes: blankViews(routes) })
  router.beforeEach((to) => guardRoute(to, signedIn))
  await router.push(path)
  return router.currentRoute.value.fullPath
}

describe('route guard', () => {
  it.each([
    ['/todos', false, '/login'],
    ['/', false, '/login'],
    ['/projects/p-1', false, '/login'],
    ['/no-such-page', false, '/login'],
    ['/login', false, '/login'],
    ['/register', false, '/register'],
    ['/login', true, '/'],
    ['/register', true, '/'],
    ['/todos', true, '/todos'],
    ['/dashboard', true, '/'],
    ['/no-such-page', true, '/no-such-page'],
  ])('%s (signed in: %s) lands on %s', async (path, signedIn, expected) => {
    expect(await land(path, signedIn)).toBe(expected)
  })
})

describe('unknown addresses', () => {
  it.each(['/no-such-page', '/projects/p-1/nothing', '/todos/extra'])('%s shows the not-found view inside the frame', (path) => {
    const router = createRouter({ history: createMemoryHistory(), routes })
    const matched = router.resolve(path).matched
    expect(matched.map((record) => record.path)).toEqual(['/', '/:unknown(.*)*'])
    expect(router.resolve(path).name).toBe('NotFound')
  })

  it('leaves the known pages to their own views', () => {
    const router = createRouter({ history: createMemoryHistory(), routes })
    expect(router.resolve('/projects/p-1').name).toBe('ProjectDetail')
    expect(router.resolve('/todos').name).toBe('TodoCenter')
  })
})

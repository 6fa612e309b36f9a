// Test support: mounts a component the way the application runs it, with the component
// kit, a fresh Pinia and an in-memory router holding the given paths.
import { afterEach, beforeEach, vi } from 'vitest'
import { enableAutoUnmount, flushPromises, mount, type ComponentMountingOptions } from '@vue/test-utils'
import ElementPlus, { ElMessage } from 'element-plus'
import { createPinia, setActivePinia } from 'pinia'
import { defineComponent, nextTick, type Component } from 'vue'
import { createMemoryHistory, createRouter, type Router } from 'vue-router'
import { KEYWORD_ROUTE_DELAY_MS } from '@/core/useRouteKeyword'

// Unmount after each test, so no component of an earlier test keeps listening to window events.
enableAutoUnmount(afterEach)

const Blank = defineComponent({ name: 'BlankView', render: () => null })

export interface MountedView {
  wrapper: ReturnType<typeof mount>
  router: Router
}

export async function mountWithKit(
  component: Component,
  {
    path = '/',
    paths = ['/'],
    name,
    ...options
  }: { path?: string; paths?: string[]; name?: string } & ComponentMountingOptions<unknown> = {},
): Promise<MountedView> {
  const pinia = createPinia()
  setActivePinia(pinia)
  // The starting address may carry a query; its route is the path alone, named `name` when given.
  const start = path.split('?')[0]
  const routes = [...new Set([...paths, start])].map((routePath) => ({
    path: routePath,
    component: Blank,
    ...(routePath === start && name ? { name } : {}),
  }))
  const router = createRouter({ history: createMemoryHistory(), routes })
  await router.push(path)
  const wrapper = mount(component, {
    attachTo: document.body,
    ...options,
    global: { plugins: [ElementPlus, pinia, router], ...options.global },
  })
  await router.isReady()
  return { wrapper, router }
}

/**
 * Hooks for view tests: each test starts with empty local storage, toasts and console errors
 * are recorded instead of shown, and teleported kit elements are removed afterwards.
 */
export function resetViewBetweenTests(): void {
  beforeEach(() => {
    localStorage.clear()
    vi.spyOn(ElMessage, 'success').mockImplementation((() => {}) as never)
    vi.spyOn(ElMessage, 'error').mockImplementation((() => {}) as never)
    vi.spyOn(console, 'error').mockImplementation(() => {})
  })

  afterEach(() => {
    vi.restoreAllMocks()
    document.body.innerHTML = ''
  })
}

/** The button whose text is exactly `text`. */
export function buttonByText(wrapper: Pick<ReturnType<typeof mount>, 'findAll'>, text: string) {
  return wrapper.findAll('button').find((button) => button.text() === text)!
}

/**
 * Replaces IntersectionObserver for the current test file: `reachEnd()` reports the newest live
 * observer's targets as visible, as scrolling near the end of a paged list would.
 */
export function stubIntersectionObserver(): { reachEnd: () => Promise<void> } {
  const observers: { callback: IntersectionObserverCallback; live: boolean }[] = []
  beforeEach(() => {
    observers.length = 0
    vi.stubGlobal(
      'IntersectionObserver',
      class {
        record = { callback: (() => {}) as IntersectionObserverCallback, live: true }
        constructor(callback: IntersectionObserverCallback) {
          this.record.callback = callback
          observers.push(this.record)
        }
        observe() {}
        disconnect() {
          this.record.live = false
        }
      },
    )
  })
  afterEach(() => vi.unstubAllGlobals())
  return {
    async reachEnd() {
      const observer = observers.filter((entry) => entry.live).at(-1)
      observer?.callback([{ isIntersecting: true } as IntersectionObserverEntry], {} as IntersectionObserver)
      await nextTick()
      await nextTick()
    },
  }
}

/** Waits until typed search text has reached the address. */
export async function keywordRouteSettled(): Promise<void> {
  await new Promise((resolve) => setTimeout(resolve, KEYWORD_ROUTE_DELAY_MS + 10))
  await flushPromises()
}

// Loading state of a list a view shows: only the answer to the newest reload is applied, so a
// slow older answer never overwrites a newer one.
import { ref, shallowRef, type Ref, type ShallowRef } from 'vue'
import { toastFailure } from '@/core/actions'

export interface LatestLoader<T> {
  /**
   * The last applied answer; kept when a later load fails. Shallow: lists are replaced whole, and
   * deep reactivity over thousands of records would slow every keystroke of a search.
   */
  data: ShallowRef<T>
  /** True while the newest reload runs. */
  loading: Ref<boolean>
  /** Text of the newest reload's failure, null after a success. */
  error: Ref<string | null>
  /** Loads again; answers true when this answer was applied. Never throws. */
  reload: () => Promise<boolean>
}

export interface LatestLoaderOptions<T> {
  initial: T
  /** Toast text of a failed load without a text of its own, e.g. "加载待办失败". */
  failure: string
}

export function createLatestLoader<T>(load: () => Promise<T>, { initial, failure }: LatestLoaderOptions<T>): LatestLoader<T> {
  const data = shallowRef(initial) as ShallowRef<T>
  const loading = ref(false)
  const error = ref<string | null>(null)
  let latest = 0

  async function reload(): Promise<boolean> {
    const call = ++latest
    loading.value = true
    try {
      const answer = await load()
      if (call !== latest) return false
      data.value = answer
      error.value = null
      return true
    } catch (failed) {
      if (call !== latest) return false
      error.value = toastFailure(failed, failure)
      return false
    } finally {
      if (call === latest) loading.value = false
    }
  }

  return { data, loading, error, reload }
}

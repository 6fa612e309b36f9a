// The working copy a draft card edits: refreshed from the message's draft, and reported upward only
// when one of the compared members differs from that draft.
import { ref, watch, type Ref } from 'vue'

export function useWorkingCopy<T>(
  source: () => T,
  copy: (value: T) => T,
  fingerprint: (value: T) => string,
  report: (values: T) => void,
): Ref<T> {
  const working = ref(copy(source())) as Ref<T>
  watch(source, (value) => (working.value = copy(value)), { deep: true })
  watch(
    working,
    (value) => {
      if (fingerprint(value) !== fingerprint(source())) report(copy(value))
    },
    { deep: true },
  )
  return working
}

/** Dates by time value (a missing date as null), lists joined with "|". */
export function fingerprintOf(values: unknown[]): string {
  return JSON.stringify(
    values.map((value) => {
      if (value instanceof Date) return value.getTime()
      if (Array.isArray(value)) return value.join('|')
      return value ?? null
    }),
  )
}

export function copyDate(value: Date | null | undefined): Date | null {
  return value instanceof Date ? new Date(value.getTime()) : null
}

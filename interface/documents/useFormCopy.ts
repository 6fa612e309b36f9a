import { reactive, watch } from 'vue'

/**
 * The copy of a flat form that a dialog edits. It is taken when the dialog opens and again
 * whenever the owner's form changes while open; every edit of the copy is reported, so the
 * owner's form stays the one truth.
 */
export function useFormCopy<F extends object>(props: { modelValue: boolean; form: F }, report: (form: F) => void): F {
  const copy = reactive({ ...props.form }) as F
  const differs = () => (Object.keys(copy) as (keyof F)[]).some((key) => copy[key] !== props.form[key])
  const refresh = () => Object.assign(copy, props.form)

  watch(
    () => props.modelValue,
    (open) => {
      if (open) refresh()
    },
  )
  watch(
    () => props.form,
    () => {
      if (props.modelValue) refresh()
    },
    { deep: true },
  )
  watch(copy, () => {
    if (differs()) report({ ...copy } as F)
  })
  return copy
}

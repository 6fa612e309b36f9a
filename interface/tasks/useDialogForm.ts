import { reactive, watch } from 'vue'
import { copyDate } from './taskOptions'

interface DialogFormProps<F> {
  modelValue: boolean
  initialForm: F
}

/**
 * The form a task dialog edits. It is rebuilt from the owner's seed on every opening and
 * whenever the seed changes while open, so nothing typed survives a closing; `fill` completes
 * a seed. The form never shares a date object with its seed or with the copy it hands back.
 */
export function useDialogForm<F extends { dueDate: Date | null }>(
  props: DialogFormProps<F>,
  fill: (seed: F) => F = (seed) => seed,
) {
  const seeded = (): F => ({ ...fill(props.initialForm), dueDate: copyDate(props.initialForm.dueDate) })
  const form = reactive(seeded()) as F

  function reseed(): void {
    Object.assign(form, seeded())
  }

  watch(
    () => props.modelValue,
    (open) => {
      if (open) reseed()
    },
  )
  watch(
    () => props.initialForm,
    () => {
      if (props.modelValue) reseed()
    },
    { deep: true },
  )

  function copy(): F {
    return { ...form, dueDate: copyDate(form.dueDate) }
  }

  return { form, copy }
}

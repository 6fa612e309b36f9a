import { ref, type Ref } from 'vue'
import type { FormInstance } from 'element-plus'
import { runAction, type ActionTexts } from '@/core/actions'

/**
 * Submit handling of a kit form: nothing is sent while a request runs or a rule fails, and a
 * failed action ends in one error toast.
 */
export function useFormSubmit(formRef: Ref<FormInstance | undefined>, action: () => Promise<void>, texts: ActionTexts) {
  const loading = ref(false)

  async function submit(): Promise<void> {
    if (loading.value) return
    const valid = await formRef.value?.validate().catch(() => false)
    if (!valid) return
    loading.value = true
    await runAction(action, texts)
    loading.value = false
  }

  return { loading, submit }
}

import { ref, type Ref } from 'vue'
import { ElMessage, type FormInstance } from 'element-plus'
import { errorText } from '@/core/http'

export interface SubmitFailure {
  /** Console prefix; the colon is added. */
  log: string
  /** Toast text when the failure carries no message of its own. */
  fallback: string
}

/**
 * Submit handling of a kit form: nothing is sent while a request runs or a rule fails, and a
 * failed action ends in one error toast.
 */
export function useFormSubmit(
  formRef: Ref<FormInstance | undefined>,
  action: () => Promise<void>,
  failure: SubmitFailure,
) {
  const loading = ref(false)

  async function submit(): Promise<void> {
    if (loading.value) return
    const valid = await formRef.value?.validate().catch(() => false)
    if (!valid) return
    loading.value = true
    try {
      await action()
    } catch (error) {
      console.error(`${failure.log}:`, error)
      ElMessage.error(errorText(error, failure.fallback))
    } finally {
      loading.value = false
    }
  }

  return { loading, submit }
}

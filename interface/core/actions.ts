// The one way a view runs a call the user started: one success toast, or one error toast with
// the failure's own text or the action's fallback. A dismissed confirmation box is no failure.
import { ElMessage } from 'element-plus'
import { errorText, isDialogDismiss } from '@/core/http'

export interface ActionTexts {
  /** Toast after the call succeeded. */
  success?: string
  /** Toast text when the failure carries no text of its own. */
  failure: string
  /** Console prefix for the failure; the colon is added. */
  log?: string
}

/** What a successful call answered; a call that answers nothing counts as `true`. */
export type ActionResult<T> = T extends undefined | void ? true : T

/** Shows the error toast for a failure and answers its text. */
export function toastFailure(error: unknown, fallback: string): string {
  const text = errorText(error, fallback)
  ElMessage.error(text)
  return text
}

/** Runs `call`; answers its result, or undefined when it failed or a confirmation was dismissed. */
export async function runAction<T>(call: () => Promise<T>, texts: ActionTexts): Promise<ActionResult<T> | undefined> {
  try {
    const result = await call()
    if (texts.success) ElMessage.success(texts.success)
    return (result === undefined ? true : result) as ActionResult<T>
  } catch (error) {
    if (isDialogDismiss(error)) return undefined
    if (texts.log) console.error(`${texts.log}:`, error)
    toastFailure(error, texts.failure)
    return undefined
  }
}

// A stand-in for the pointer drag engine in view tests: it never drags, and hands the view's
// drop handler to the test, which calls it as a finished drag would.
import { computed, ref } from 'vue'
import { vi } from 'vitest'

export type DropHandler = (task: unknown, key: string) => void

export function fakeDragEngineModule(capture: { onDropTask: DropHandler | null }) {
  return {
    useBoardPointerDrag: (options: { onDropTask: DropHandler }) => {
      capture.onDropTask = options.onDropTask
      return {
        beginPointerDrag: vi.fn(),
        consumeSuppressedClick: () => false,
        draggingTask: computed(() => null),
        isDragging: computed(() => false),
        hoverStatus: ref(null),
        isColumnHover: () => false,
        previewStyle: computed(() => null),
      }
    },
  }
}

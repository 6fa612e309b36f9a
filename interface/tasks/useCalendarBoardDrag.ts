// Calendar dragging on the shared drag engine: a task is picked up from its due day (or from
// the unscheduled list) and dropping it on another day reschedules it to that day.
import { dateKey } from './calendarGrid'
import { getTaskCalendarAnchorDate } from './calendarPlacement'
import type { Task } from './models'
import { useBoardPointerDrag } from './useBoardPointerDrag'

export const UNSCHEDULED_KEY = 'unscheduled'

/** Where a drag starts from: the due day's key, or "unscheduled". */
export function dragOriginKey(task: Task): string {
  const due = getTaskCalendarAnchorDate(task, 'active')
  return due ? dateKey(due) : UNSCHEDULED_KEY
}

export interface CalendarBoardDragOptions {
  dueDateForDrop: (task: Task, targetKey: string) => Date | null
  reschedule: (task: Task, dueDate: Date) => void
}

export function useCalendarBoardDrag({ dueDateForDrop, reschedule }: CalendarBoardDragOptions) {
  const drag = useBoardPointerDrag<Task>({
    onDropTask: (task, targetKey) => {
      const dueDate = dueDateForDrop(task, targetKey)
      if (dueDate) reschedule(task, dueDate)
    },
  })

  function beginTaskDrag(event: PointerEvent, task: Task): void {
    drag.beginPointerDrag(event, task, dragOriginKey(task))
  }

  return {
    beginTaskDrag,
    consumeSuppressedClick: drag.consumeSuppressedClick,
    draggingTask: drag.draggingTask,
    isDragging: drag.isDragging,
    hoverStatus: drag.hoverStatus,
    previewStyle: drag.previewStyle,
  }
}

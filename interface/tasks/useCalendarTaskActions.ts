// The calendar board's service calls and their messages: loading, the task dialogs, marking
// done and rescheduling by drop.
import { runAction, type ActionTexts } from '@/core/actions'
import { currentMinute } from '@/core/format'
import { getTaskCalendarAnchorDate } from './calendarPlacement'
import type { Task, TaskCreateForm } from './models'
import { taskService } from './taskService'
import type { CalendarBoardInputs } from './useCalendarBoardState'
import { useTaskDialogs } from './useTaskDialogs'
import { useTodoBoardData } from './useTodoBoardData'

type CreateStatus = 'todo' | 'done'

const CREATE_TEXTS: Record<CreateStatus, ActionTexts> = {
  todo: { success: '待办创建成功', failure: '创建待办失败' },
  done: { success: '已完成任务已补记', failure: '补记已完成任务失败' },
}

function isMidnight(date: Date): boolean {
  return date.getHours() === 0 && date.getMinutes() === 0 && date.getSeconds() === 0 && date.getMilliseconds() === 0
}

/** A day given as its midnight takes the current hour and minute; any other time is kept. */
export function createDueDate(day: Date | null, now: Date = new Date()): Date {
  if (!day) return currentMinute(now)
  if (!isMidnight(day)) return new Date(day.getTime())
  return new Date(day.getFullYear(), day.getMonth(), day.getDate(), now.getHours(), now.getMinutes())
}

/** The board's loaded tasks and projects; the newest reload wins. */
export function useCalendarBoardData() {
  return useTodoBoardData({ failure: '加载日历看板失败' })
}

export function useCalendarTaskActions(
  data: ReturnType<typeof useCalendarBoardData>,
  inputs: Pick<CalendarBoardInputs, 'sourceFilter' | 'selectedCalendarDate'>,
  selectDate: (date: Date) => void,
) {
  function seedCreateForm(day: Date | null, status: CreateStatus): TaskCreateForm {
    return {
      scope: inputs.sourceFilter.value === 'project' ? 'project' : 'personal',
      projectId: '',
      title: '',
      description: '',
      priority: 'medium',
      dueDate: createDueDate(day),
      status,
    }
  }

  function selectDueDay(task: Task): void {
    const due = getTaskCalendarAnchorDate(task, 'active')
    if (due) selectDate(due)
  }

  const dialogs = useTaskDialogs({
    tasks: data.tasks,
    reload: data.reload,
    freshCreateForm: (previous) => seedCreateForm(inputs.selectedCalendarDate.value, previous?.status ?? 'todo'),
    createTexts: (form) => CREATE_TEXTS[form.status ?? 'todo'],
    onShowTask: selectDueDay,
  })

  function openCreateFor(day: Date, status: CreateStatus): void {
    const form = seedCreateForm(day, status)
    selectDate(day)
    dialogs.openCreate(form)
  }

  async function completeTask(task: Task): Promise<void> {
    const completed = async () => {
      await taskService.updateTask(task.id, { status: 'done' })
      await data.reload()
      dialogs.refreshSelected(task.id)
    }
    await runAction(completed, { success: '任务已完成', failure: '完成任务失败' })
  }

  async function rescheduleTask(task: Task, dueDate: Date): Promise<void> {
    const moved = async () => {
      await taskService.updateTask(task.id, { dueDate: dueDate.toISOString() })
      selectDate(dueDate)
      await data.reload()
      dialogs.refreshSelected(task.id)
    }
    await runAction(moved, { success: '任务日期已更新', failure: '更新任务日期失败' })
  }

  return {
    ...dialogs,
    openCreateFor,
    completeTask,
    rescheduleTask,
  }
}

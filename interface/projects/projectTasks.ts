// The project task list's filters, in order: keyword (lower-cased, not trimmed), status, priority.
import type { Task } from '@/tasks/models'

export interface TaskListFilter {
  keyword: string
  status: string
  priority: string
}

const searchTexts = new WeakMap<Task, string>()

function searchableText(task: Task): string {
  let text = searchTexts.get(task)
  if (text === undefined) {
    text = [task.title, task.description, task.creator_name, task.assignee_name]
      .map((value) => value ?? '')
      .join(' ')
      .toLowerCase()
    searchTexts.set(task, text)
  }
  return text
}

export function filterProjectTasks(tasks: readonly Task[], { keyword, status, priority }: TaskListFilter): Task[] {
  const needle = keyword.toLowerCase()
  return tasks.filter(
    (task) =>
      (!needle || searchableText(task).includes(needle)) &&
      (!status || task.status === status) &&
      (!priority || task.priority === priority),
  )
}

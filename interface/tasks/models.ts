// The task record as the interface holds it, and the normalisation applied to every
// record the service returns. The service may still send the legacy status "review";
// the boards have three columns only, so it is read as "in_progress".

export type TaskStatus = 'todo' | 'in_progress' | 'done'
export type TaskPriority = 'low' | 'medium' | 'high' | 'urgent'

export interface Task {
  id: string
  title: string
  description?: string | null
  status: TaskStatus
  priority: TaskPriority | string
  due_date?: string | null
  completed_at?: string | null
  created_at: string
  updated_at: string
  project_id?: string | null
  project_name?: string | null
  source_type?: string
  creator_name?: string | null
  assignee_name?: string | null
  assignee_id?: string | null
  [extra: string]: unknown
}

export interface TaskBoardData {
  todo: Task[]
  in_progress: Task[]
  done: Task[]
}

/** A task record as it arrives, before its status is normalised. */
export type RawTask = Omit<Task, 'status'> & { status?: string | null }

/** Board lists as the service sends them; any list may be missing. */
export interface RawBoardData {
  todo?: RawTask[] | null
  in_progress?: RawTask[] | null
  review?: RawTask[] | null
  done?: RawTask[] | null
}

/** What the create dialog edits and hands back. */
export interface TaskCreateForm {
  scope: 'personal' | 'project'
  projectId: string
  title: string
  description: string
  priority: TaskPriority
  dueDate: Date | null
  status?: 'todo' | 'done'
}

/** What the edit dialog edits and hands back. */
export interface TaskEditForm {
  id: string
  title: string
  description: string
  status: TaskStatus
  priority: TaskPriority
  dueDate: Date | null
}

/** The fields both task dialogs edit. */
export type TaskFormFields = Pick<TaskEditForm, 'title' | 'description' | 'priority' | 'dueDate'>

export function normalizeTaskStatus(value: unknown): TaskStatus {
  if (value === 'done') return 'done'
  if (value === 'in_progress' || value === 'review') return 'in_progress'
  return 'todo'
}

export function normalizeTask(record: RawTask): Task {
  return { ...record, status: normalizeTaskStatus(record.status) } as Task
}

export function normalizeBoardData(data: RawBoardData | null | undefined): TaskBoardData {
  const list = (items: RawTask[] | null | undefined) => (items ?? []).map(normalizeTask)
  return {
    todo: list(data?.todo),
    in_progress: [...list(data?.in_progress), ...list(data?.review)],
    done: list(data?.done),
  }
}

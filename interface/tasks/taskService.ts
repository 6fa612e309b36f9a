// The single client of the task endpoints. Errors are not caught here: every caller
// shows its own failure toast.
import { apiClient, unwrapData } from '@/core/http'
import {
  normalizeBoardData,
  normalizeTask,
  type RawBoardData,
  type RawTask,
  type TaskBoardData,
  type Task,
  type TaskPriority,
  type TaskStatus,
} from './models'

export interface TaskCreateBody {
  title: string
  description: string
  projectId?: string
  priority: TaskPriority
  /** ISO 8601 UTC text. */
  dueDate?: string
  /** ISO 8601 UTC text; only for a task recorded as already done. */
  completedAt?: string
  status: 'todo' | 'done'
}

export interface TaskUpdatePatch {
  title?: string
  description?: string
  status?: TaskStatus
  priority?: TaskPriority
  /** ISO 8601 UTC text, or null to clear the due date. */
  dueDate?: string | null
}

export type TaskQuery = Record<string, string>

export const taskService = {
  async getTasks(params?: TaskQuery): Promise<Task[]> {
    const records = unwrapData<RawTask[]>(await apiClient.get('/tasks', { params }))
    return (records ?? []).map(normalizeTask)
  },

  async getBoardData(projectId: string): Promise<TaskBoardData> {
    return normalizeBoardData(unwrapData<RawBoardData>(await apiClient.get('/tasks/board', { params: { projectId } })))
  },

  async getTask(id: string): Promise<Task> {
    return normalizeTask(unwrapData<RawTask>(await apiClient.get(`/tasks/${encodeURIComponent(id)}`)))
  },

  async createTask(body: TaskCreateBody): Promise<Task> {
    return normalizeTask(unwrapData<RawTask>(await apiClient.post('/tasks', body)))
  },

  async updateTask(id: string, patch: TaskUpdatePatch): Promise<Task> {
    return normalizeTask(unwrapData<RawTask>(await apiClient.put(`/tasks/${encodeURIComponent(id)}`, patch)))
  },

  async deleteTask(id: string): Promise<void> {
    await apiClient.delete(`/tasks/${encodeURIComponent(id)}`)
  },

  async reorderTasks(tasks: unknown[]): Promise<void> {
    await apiClient.post('/tasks/reorder', { tasks })
  },
}

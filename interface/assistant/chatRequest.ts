// What a chat turn sends: the conversation window (last 12 real messages), the project hints and
// the workspace context (every project, the 120 most recently updated tasks).
import type { AssistantMessage } from '@/assistant/models'
import type { Project } from '@/projects/models'
import type { Task } from '@/tasks/models'

export const CONVERSATION_WINDOW = 12
export const CONTEXT_TASK_LIMIT = 120

export interface ChatMessageInput {
  role: AssistantMessage['role']
  content: string
}

export interface ProjectHint {
  id: string
  name: string
  color: string
}

export interface ContextProject extends ProjectHint {
  description: string | null
  status: string
  updated_at: string
}

export interface ContextTask {
  id: string
  title: string
  description: string | null
  project_id: string | null
  project_name: string | null
  due_date: string | null
  completed_at: string | null
  status: string
  priority: string
  created_at: string
  updated_at: string
}

export interface WorkspaceContext {
  projects: ContextProject[]
  tasks: ContextTask[]
}

export interface ChatRequest {
  messages: ChatMessageInput[]
  conversationId?: string
  projectHints: ProjectHint[]
  context: WorkspaceContext
  provider?: string
}

export function conversationWindow(thread: AssistantMessage[]): ChatMessageInput[] {
  return thread
    .filter((message) => !message.localOnly && !message.pending)
    .slice(-CONVERSATION_WINDOW)
    .map(({ role, content }) => ({ role, content }))
}

export function projectHints(projects: Project[]): ProjectHint[] {
  return projects.map(({ id, name, color }) => ({ id, name, color }))
}

function orNull(value: string | null | undefined): string | null {
  return value === undefined || value === null || value === '' ? null : value
}

function updatedTime(task: Task): number {
  const time = new Date(task.updated_at).getTime()
  return Number.isNaN(time) ? 0 : time
}

export function workspaceContext(projects: Project[], tasks: Task[]): WorkspaceContext {
  return {
    projects: projects.map((project) => ({
      id: project.id,
      name: project.name,
      color: project.color,
      description: orNull(project.description),
      status: project.status,
      updated_at: project.updated_at,
    })),
    tasks: [...tasks]
      .sort((a, b) => updatedTime(b) - updatedTime(a))
      .slice(0, CONTEXT_TASK_LIMIT)
      .map((task) => ({
        id: task.id,
        title: task.title,
        description: orNull(task.description),
        project_id: orNull(task.project_id),
        project_name: orNull(task.project_name),
        due_date: orNull(task.due_date),
        completed_at: orNull(task.completed_at),
        status: task.status,
        priority: task.priority,
        created_at: task.created_at,
        updated_at: task.updated_at,
      })),
  }
}

export function buildChatRequest(
  thread: AssistantMessage[],
  conversationId: string | null,
  projects: Project[],
  tasks: Task[],
): ChatRequest {
  const request: ChatRequest = {
    messages: conversationWindow(thread),
    projectHints: projectHints(projects),
    context: workspaceContext(projects, tasks),
  }
  if (conversationId) request.conversationId = conversationId
  return request
}

// The projects and tasks the assistant's context and draft cards are built from; newest load wins.
import { createLatestLoader } from '@/core/latestLoader'
import type { Project } from '@/projects/models'
import { projectService } from '@/projects/projectService'
import type { Task } from '@/tasks/models'
import { taskService } from '@/tasks/taskService'

export interface AssistantCenterData {
  projects: Project[]
  tasks: Task[]
}

export function useAssistantCenterData() {
  return createLatestLoader<AssistantCenterData>(
    async () => {
      const [projects, tasks] = await Promise.all([projectService.getProjects(), taskService.getTasks()])
      return { projects, tasks }
    },
    { initial: { projects: [], tasks: [] }, failure: '加载工作助手数据失败' },
  )
}

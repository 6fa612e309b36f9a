// A task board's data (todo center, calendar board): every task of the user and the projects
// that colour them, loaded together; the newest reload wins.
import { computed } from 'vue'
import { createLatestLoader } from '@/core/latestLoader'
import { projectService } from '@/projects/projectService'
import type { Project } from '@/projects/models'
import type { Task } from './models'
import { taskService } from './taskService'

interface TodoBoardData {
  tasks: Task[]
  projects: Project[]
}

async function loadBoard(): Promise<TodoBoardData> {
  const [tasks, projects] = await Promise.all([taskService.getTasks(), projectService.getProjects()])
  return { tasks, projects }
}

/** `failure` is the toast of a failed load without a text of its own. */
export function useTodoBoardData({ failure = '加载待办失败' }: { failure?: string } = {}) {
  const board = createLatestLoader(loadBoard, { initial: { tasks: [], projects: [] }, failure })
  return {
    tasks: computed(() => board.data.value.tasks),
    projects: computed(() => board.data.value.projects),
    loading: board.loading,
    reload: board.reload,
  }
}

// The project list's data: the user's projects under the chosen status; the newest reload wins.
import { ref } from 'vue'
import { createLatestLoader } from '@/core/latestLoader'
import type { Project, ProjectStatus } from './models'
import { projectService } from './projectService'

export type StatusFilter = '' | ProjectStatus

export function useProjectListData() {
  const status = ref<StatusFilter>('')
  const list = createLatestLoader(
    () => projectService.getProjects(status.value ? { status: status.value } : undefined),
    { initial: [] as Project[], failure: '加载项目列表失败' },
  )
  return { projects: list.data, loading: list.loading, reload: list.reload, status }
}

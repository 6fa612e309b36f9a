// The dashboard's data unit: projects, tasks and storage usage loaded together (all three or
// none are replaced), and every figure of the lobby and the report derived from them.
import { computed } from 'vue'
import { createLatestLoader } from '@/core/latestLoader'
import { documentService } from '@/documents/documentService'
import { formatFileSize } from '@/documents/format'
import type { StorageUsage } from '@/documents/models'
import { projectService } from '@/projects/projectService'
import type { Project } from '@/projects/models'
import { taskService } from '@/tasks/taskService'
import type { Task } from '@/tasks/models'
import { computeDashboardFigures } from './figures'

interface DashboardData {
  projects: Project[]
  tasks: Task[]
  usage: StorageUsage
}

const EMPTY_USAGE: StorageUsage = {
  totalDocuments: 0,
  totalSize: 0,
  personalDocuments: 0,
  personalSize: 0,
  projectDocuments: 0,
  projectSize: 0,
  providers: [],
}

async function loadDashboard(): Promise<DashboardData> {
  const [projects, tasks, usage] = await Promise.all([
    projectService.getProjects(),
    taskService.getTasks(),
    documentService.getStorageUsage(),
  ])
  return { projects, tasks, usage }
}

export function useDashboardData() {
  const data = createLatestLoader(loadDashboard, {
    initial: { projects: [], tasks: [], usage: EMPTY_USAGE },
    failure: '加载仪表盘数据失败',
  })
  const figures = computed(() => computeDashboardFigures(data.data.value.projects, data.data.value.tasks))
  const documentOverviewCells = computed(() => {
    const { totalDocuments, totalSize } = data.data.value.usage
    return [String(totalDocuments ?? 0), formatFileSize(totalSize)]
  })
  return {
    fetchDashboardData: data.reload,
    loading: data.loading,
    summary: computed(() => figures.value.summary),
    figures,
    documentOverviewCells,
  }
}

// Applying the drafts of an answer: creating tasks and projects, generating a report, copying it.
import { ElMessage } from 'element-plus'
import { toastFailure } from '@/core/actions'
import { assistantService } from '@/assistant/assistantService'
import { workspaceContext } from '@/assistant/chatRequest'
import { reportDraftTypeLabel } from '@/assistant/labels'
import {
  assistantTextMessage,
  type AssistantProjectDraft,
  type AssistantReportDraft,
  type AssistantReportRequest,
  type AssistantTaskDraft,
} from '@/assistant/models'
import type { AssistantThread } from '@/assistant/useAssistantThread'
import { formatDateOnly } from '@/projects/dateOnly'
import { projectService } from '@/projects/projectService'
import type { Project, ProjectBody } from '@/projects/models'
import type { Task, TaskPriority } from '@/tasks/models'
import { taskService, type TaskCreateBody } from '@/tasks/taskService'
import type { Ref } from 'vue'

export interface DraftActionOptions {
  thread: AssistantThread
  projects: Ref<Project[]>
  tasks: Ref<Task[]>
  onTaskCreated: () => void
  onProjectCreated: () => void
}

export function taskBodyOf(draft: AssistantTaskDraft): TaskCreateBody {
  const body: TaskCreateBody = {
    title: draft.title.trim(),
    description: draft.description.trim(),
    priority: draft.priority as TaskPriority,
    status: 'todo',
  }
  if (!body.description) delete (body as Partial<TaskCreateBody>).description
  if (draft.scope === 'project' && draft.project_id) body.projectId = draft.project_id
  if (draft.dueDateValue) body.dueDate = draft.dueDateValue.toISOString()
  return body
}

export function projectBodyOf(draft: AssistantProjectDraft): ProjectBody {
  const body: ProjectBody = {
    name: draft.name.trim(),
    amount: Number.isFinite(draft.amount) ? draft.amount : 0,
    planStartDate: formatDateOnly(draft.planStartDateValue),
    planEndDate: formatDateOnly(draft.planEndDateValue),
  }
  const description = draft.description.trim()
  if (description) body.description = description
  if (draft.color) body.color = draft.color
  return body
}

export function useDraftActions({ thread, projects, tasks, onTaskCreated, onProjectCreated }: DraftActionOptions) {
  async function handleTaskDraftSubmit(messageId: string, draftId: string, values: Partial<AssistantTaskDraft>) {
    const draft = thread.updateTaskDraft(messageId, draftId, values)
    if (!draft) return
    if (!draft.title.trim()) return void ElMessage.warning('请先补充待办标题')
    if (draft.scope === 'project' && !draft.project_id) return void ElMessage.warning('项目任务需要先选择所属项目')
    thread.updateTaskDraft(messageId, draftId, { creating: true })
    try {
      await taskService.createTask(taskBodyOf(draft))
      thread.updateTaskDraft(messageId, draftId, { created: true })
      ElMessage.success('待办已创建')
      onTaskCreated()
    } catch (error) {
      toastFailure(error, '创建待办失败')
    } finally {
      thread.updateTaskDraft(messageId, draftId, { creating: false })
    }
  }

  async function handleProjectDraftSubmit(messageId: string, values: Partial<AssistantProjectDraft>) {
    const draft = thread.updateProjectDraft(messageId, values)
    if (!draft) return
    if (!draft.name.trim()) return void ElMessage.warning('请先补充项目名称')
    const { planStartDateValue: start, planEndDateValue: end } = draft
    if (start && end && end.getTime() < start.getTime()) return void ElMessage.warning('计划结束时间不能早于开始时间')
    thread.updateProjectDraft(messageId, { creating: true })
    try {
      await projectService.createProject(projectBodyOf(draft))
      thread.updateProjectDraft(messageId, { created: true })
      ElMessage.success('项目已创建')
      onProjectCreated()
      thread.appendAssistantMessage(assistantTextMessage(`项目“${draft.name.trim()}”已创建成功。`))
    } catch (error) {
      toastFailure(error, '创建项目失败')
    } finally {
      thread.updateProjectDraft(messageId, { creating: false })
    }
  }

  async function handleReportRequestSubmit(messageId: string, values: Partial<AssistantReportRequest>) {
    const request = thread.updateReportRequest(messageId, values)
    if (!request) return
    if (!request.report_type) return void ElMessage.warning('请先确认报告类型')
    if (!request.scope) return void ElMessage.warning('请先确认汇报范围')
    if (request.scope === 'project' && request.project_names.length === 0) {
      return void ElMessage.warning('项目汇报至少需要选择一个项目')
    }
    thread.updateReportRequest(messageId, { generating: true })
    try {
      const report = await assistantService.generateReportDraft({
        reportType: request.report_type,
        ...(request.dateValue ? { date: request.dateValue.toISOString() } : {}),
        scope: request.scope,
        projectNames: [...request.project_names],
        reportItems: request.report_items.map((item) => ({ ...item })),
        context: workspaceContext(projects.value, tasks.value),
      })
      thread.updateReportRequest(messageId, { generated: true })
      const label = reportDraftTypeLabel(report.report_type)
      ElMessage.success(`${label}已生成`)
      thread.appendAssistantMessage({
        ...assistantTextMessage(`我已根据确认结果生成${label}草稿。`),
        reportDraft: report,
      })
    } catch (error) {
      toastFailure(error, '生成报告草稿失败')
    } finally {
      thread.updateReportRequest(messageId, { generating: false })
    }
  }

  async function copyReportMarkdown(report: AssistantReportDraft) {
    const clipboard = globalThis.navigator?.clipboard
    if (!clipboard || typeof clipboard.writeText !== 'function') {
      return void ElMessage.warning('当前环境不支持直接复制')
    }
    try {
      await clipboard.writeText(report.markdown)
      ElMessage.success('报告草稿已复制')
    } catch {
      ElMessage.error('复制失败')
    }
  }

  return { handleTaskDraftSubmit, handleProjectDraftSubmit, handleReportRequestSubmit, copyReportMarkdown }
}

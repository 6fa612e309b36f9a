// The project form: its values, the defaults of a new project, the values of an existing one,
// the name rules, and the body a submit sends.
import type { FormItemRule } from 'element-plus'
import { formatDateOnly, parseDateOnly, startOfToday } from './dateOnly'
import type { Project, ProjectBody, ProjectStatus } from './models'
import { projectStatusValue } from './vocabularies'

export interface ProjectForm {
  name: string
  description: string
  color: string
  status: ProjectStatus
  amount: number
  planStartDate: Date | null
  planEndDate: Date | null
}

export const NEW_PROJECT_COLOR = '#409EFF'

export function newProjectForm(today: Date = startOfToday()): ProjectForm {
  return {
    name: '',
    description: '',
    color: NEW_PROJECT_COLOR,
    status: 'active',
    amount: 0,
    planStartDate: new Date(today.getTime()),
    planEndDate: new Date(today.getTime()),
  }
}

export function projectFormFrom(project: Project): ProjectForm {
  return {
    name: project.name,
    description: project.description ?? '',
    color: project.color || NEW_PROJECT_COLOR,
    status: projectStatusValue(project.status),
    amount: project.amount ?? 0,
    planStartDate: parseDateOnly(project.plan_start_date),
    planEndDate: parseDateOnly(project.plan_end_date),
  }
}

/** A copy whose dates are new Date values, so a form never shares one with its source. */
export function copyProjectForm(form: ProjectForm): ProjectForm {
  const copyDate = (date: Date | null) => (date ? new Date(date.getTime()) : null)
  return { ...form, planStartDate: copyDate(form.planStartDate), planEndDate: copyDate(form.planEndDate) }
}

/** The body of a submit; `status` only where the form edits it (the project settings). */
export function projectBodyFrom(form: ProjectForm, { withStatus }: { withStatus: boolean }): ProjectBody {
  const body: ProjectBody = {
    name: form.name,
    description: form.description,
    color: form.color,
    amount: form.amount,
    planStartDate: formatDateOnly(form.planStartDate),
    planEndDate: formatDateOnly(form.planEndDate),
  }
  if (withStatus) body.status = form.status
  return body
}

export const PROJECT_NAME_RULES: FormItemRule[] = [
  { required: true, message: '请输入项目名称', trigger: 'blur' },
  { min: 2, max: 100, message: '项目名称长度在 2 到 100 个字符', trigger: 'blur' },
]

// Records are replaced, never changed, on reload, so each one's search text is built once.
const searchTexts = new WeakMap<Project, string>()

function searchableText(project: Project): string {
  let text = searchTexts.get(project)
  if (text === undefined) {
    text = `${project.name} ${project.description ?? ''}`.toLowerCase()
    searchTexts.set(project, text)
  }
  return text
}

/** The projects whose name or description holds the keyword, in the service's order. */
export function filterProjects(projects: readonly Project[], keyword: string): Project[] {
  const needle = keyword.trim().toLowerCase()
  if (!needle) return [...projects]
  return projects.filter((project) => searchableText(project).includes(needle))
}

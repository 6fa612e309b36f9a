// Turns the dialogs' forms into request bodies: instants go out as ISO UTC text.
import type { TaskCreateForm, TaskEditForm } from './models'
import type { TaskCreateBody, TaskUpdatePatch } from './taskService'

export function createBodyFromForm(form: TaskCreateForm): TaskCreateBody {
  const status = form.status ?? 'todo'
  const body: TaskCreateBody = {
    title: form.title,
    description: form.description,
    priority: form.priority,
    status,
  }
  if (form.scope === 'project') body.projectId = form.projectId
  if (form.dueDate) {
    body.dueDate = form.dueDate.toISOString()
    if (status === 'done') body.completedAt = body.dueDate
  }
  return body
}

export function updatePatchFromForm(form: TaskEditForm): TaskUpdatePatch {
  return {
    title: form.title,
    description: form.description,
    status: form.status,
    priority: form.priority,
    dueDate: form.dueDate ? form.dueDate.toISOString() : null,
  }
}

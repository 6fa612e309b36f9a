// The single client of the project, member and payment endpoints. Errors reach the caller.
import { apiClient, unwrapData } from '@/core/http'
import type {
  AssignableRole,
  PaymentRecord,
  PaymentRecordBody,
  PaymentRecordCreateBody,
  Project,
  ProjectBody,
  ProjectMember,
  ProjectStatus,
} from './models'

const projectPath = (id: string) => `/projects/${encodeURIComponent(id)}`
const paymentPath = (id: string, recordId: string) => `${projectPath(id)}/payments/${encodeURIComponent(recordId)}`

export const projectService = {
  async getProjects(params?: { status?: ProjectStatus }): Promise<Project[]> {
    const query = params?.status ? { status: params.status } : undefined
    return unwrapData<Project[]>(await apiClient.get('/projects', { params: query })) ?? []
  },

  async getProject(id: string): Promise<Project> {
    return unwrapData<Project>(await apiClient.get(projectPath(id)))
  },

  async createProject(body: ProjectBody): Promise<Project> {
    return unwrapData<Project>(await apiClient.post('/projects', body))
  },

  async updateProject(id: string, body: ProjectBody): Promise<Project> {
    return unwrapData<Project>(await apiClient.put(projectPath(id), body))
  },

  async deleteProject(id: string): Promise<void> {
    await apiClient.delete(projectPath(id))
  },

  async getProjectMembers(id: string): Promise<ProjectMember[]> {
    return unwrapData<ProjectMember[]>(await apiClient.get(`${projectPath(id)}/members`)) ?? []
  },

  async addProjectMember(id: string, userId: string, role: AssignableRole): Promise<ProjectMember> {
    return unwrapData<ProjectMember>(await apiClient.post(`${projectPath(id)}/members`, { userId, role }))
  },

  async removeProjectMember(id: string, userId: string): Promise<void> {
    await apiClient.delete(`${projectPath(id)}/members/${encodeURIComponent(userId)}`)
  },

  async getPaymentRecords(id: string): Promise<PaymentRecord[]> {
    return unwrapData<PaymentRecord[]>(await apiClient.get(`${projectPath(id)}/payments`)) ?? []
  },

  async createPaymentRecord(body: PaymentRecordCreateBody): Promise<PaymentRecord> {
    return unwrapData<PaymentRecord>(await apiClient.post(`${projectPath(body.projectId)}/payments`, withoutEmptyDate(body)))
  },

  async updatePaymentRecord(id: string, recordId: string, body: PaymentRecordBody): Promise<PaymentRecord> {
    return unwrapData<PaymentRecord>(await apiClient.put(paymentPath(id, recordId), withoutEmptyDate(body)))
  },

  async deletePaymentRecord(id: string, recordId: string): Promise<void> {
    await apiClient.delete(paymentPath(id, recordId))
  },

  async completePayment(id: string, recordId: string): Promise<PaymentRecord> {
    return unwrapData<PaymentRecord>(await apiClient.post(`${paymentPath(id, recordId)}/complete`))
  },
}

/** An empty expected date is left out of the body rather than sent as "". */
function withoutEmptyDate<T extends PaymentRecordBody>(body: T): T {
  if (body.expectedDate) return body
  const { expectedDate: _omitted, ...rest } = body
  return rest as T
}

// The single client of the document, category and storage-usage endpoints. Errors reach the caller.
import type { AxiosError, AxiosProgressEvent, AxiosResponse } from 'axios'
import { apiClient, unwrapData } from '@/core/http'
import type {
  CategoryCreateBody,
  CategoryUpdateBody,
  Document,
  DocumentCategory,
  DocumentListParams,
  DocumentUpdateBody,
  DocumentUploadFields,
  StorageUsage,
} from './models'

const documentPath = (id: string) => `/documents/${encodeURIComponent(id)}`
const categoryPath = (id: string) => `/documents/categories/${encodeURIComponent(id)}`

/** The multipart form of an upload, its fields in the order the service reads them. */
export function buildUploadForm(fields: DocumentUploadFields): FormData {
  const form = new FormData()
  form.append('title', fields.title)
  if (fields.description) form.append('description', fields.description)
  if (fields.categoryId) form.append('categoryId', fields.categoryId)
  if (fields.projectId) form.append('projectId', fields.projectId)
  form.append('file', fields.file, fields.file.name)
  return form
}

/** Whole percent of an upload sent so far, or null while the total is unknown. */
export function uploadPercent(event: Pick<AxiosProgressEvent, 'loaded' | 'total'>): number | null {
  if (!event.total) return null
  return Math.min(100, Math.floor((event.loaded / event.total) * 100))
}

/** A failed binary request carries its envelope as a Blob; read it so the message can be shown. */
async function withReadableError(error: unknown): Promise<never> {
  const response = (error as AxiosError)?.response
  if (response && response.data instanceof Blob) {
    try {
      response.data = JSON.parse(await response.data.text())
    } catch {
      response.data = undefined
    }
  }
  throw error
}

export const documentService = {
  async getDocuments(params?: DocumentListParams): Promise<Document[]> {
    return unwrapData<Document[]>(await apiClient.get('/documents', { params })) ?? []
  },

  async uploadDocument(form: FormData, onProgress?: (percent: number) => void): Promise<Document> {
    const response = await apiClient.post('/documents/upload', form, {
      // The platform sets the multipart type with its boundary.
      headers: { 'Content-Type': undefined },
      timeout: 0,
      onUploadProgress: (event) => {
        const percent = uploadPercent(event)
        if (percent !== null) onProgress?.(percent)
      },
    })
    return unwrapData<Document>(response)
  },

  async updateDocument(id: string, body: DocumentUpdateBody): Promise<Document> {
    return unwrapData<Document>(await apiClient.put(documentPath(id), body))
  },

  async deleteDocument(id: string): Promise<void> {
    await apiClient.delete(documentPath(id))
  },

  async getDocumentContent(id: string, params?: { download?: boolean }): Promise<AxiosResponse<Blob>> {
    const query = params?.download ? { download: true } : undefined
    return apiClient
      .get<Blob>(`${documentPath(id)}/content`, { params: query, responseType: 'blob', timeout: 0 })
      .catch(withReadableError)
  },

  async getDocumentCategories(params?: { projectId?: string }): Promise<DocumentCategory[]> {
    const query = params?.projectId ? { projectId: params.projectId } : undefined
    return unwrapData<DocumentCategory[]>(await apiClient.get('/documents/categories', { params: query })) ?? []
  },

  async createDocumentCategory(body: CategoryCreateBody): Promise<DocumentCategory> {
    return unwrapData<DocumentCategory>(await apiClient.post('/documents/categories', withoutEmpty(body)))
  },

  async updateDocumentCategory(id: string, body: CategoryUpdateBody): Promise<DocumentCategory> {
    return unwrapData<DocumentCategory>(await apiClient.put(categoryPath(id), body))
  },

  async deleteDocumentCategory(id: string): Promise<void> {
    await apiClient.delete(categoryPath(id))
  },

  async getStorageUsage(): Promise<StorageUsage> {
    return unwrapData<StorageUsage>(await apiClient.get('/auth/me/storage/usage'))
  },
}

/** A new category leaves out an empty parent (top level) and an empty project (personal tree). */
function withoutEmpty(body: CategoryCreateBody): CategoryCreateBody {
  const out: CategoryCreateBody = { name: body.name }
  if (body.parentId) out.parentId = body.parentId
  if (body.projectId) out.projectId = body.projectId
  return out
}

import { beforeEach, describe, expect, it, vi } from 'vitest'

const client = vi.hoisted(() => ({ get: vi.fn(), post: vi.fn(), put: vi.fn(), delete: vi.fn() }))
vi.mock('@/core/http', () => ({
  apiClient: client,
  unwrapData: (response: { data: { data: unknown } }) => response.data.data,
}))

import { buildUploadForm, documentService, uploadPercent } from './documentService'

const envelope = (data: unknown) => ({ data: { data } })

beforeEach(() => {
  for (const fn of Object.values(client)) fn.mockReset()
  for (const fn of Object.values(client)) fn.mockResolvedValue(envelope({ id: 'x' }))
})

describe('upload form', () => {
  const file = new File(['hello'], 'a.txt', { type: 'text/plain' })

  it('sends the fields in order, leaving out an empty description, category and project', () => {
    const personal = buildUploadForm({ title: 'T', description: '', file })
    expect([...personal.keys()]).toEqual(['title', 'file'])
    const full = buildUploadForm({ title: 'T', description: 'D', categoryId: 'c1', projectId: 'p1', file })
    expect([...full.keys()]).toEqual(['title', 'description', 'categoryId', 'projectId', 'file'])
    expect((full.get('file') as File).name).toBe('a.txt')
  })

  it('posts the form with the platform multipart type and reports whole percents', async () => {
    const seen: number[] = []
    const form = buildUploadForm({ title: 'T', file })
    await documentService.uploadDocument(form, (p) => seen.push(p))
    const [path, body, options] = client.post.mock.calls[0]
    expect(path).toBe('/documents/upload')
    expect(body).toBe(form)
    expect(options.headers['Content-Type']).toBeUndefined()
    options.onUploadProgress({ loaded: 1, total: 3 })
    options.onUploadProgress({ loaded: 5, total: undefined })
    options.onUploadProgress({ loaded: 3, total: 3 })
    expect(seen).toEqual([33, 100])
    expect(uploadPercent({ loaded: 0, total: 0 })).toBeNull()
  })
})

describe('documentService', () => {
  it('lists all documents or one project, and trees with or without a project', async () => {
    await documentService.getDocuments()
    await documentService.getDocuments({ projectId: 'p1', scope: 'project' })
    await documentService.getDocumentCategories()
    await documentService.getDocumentCategories({ projectId: 'p1' })
    expect(client.get.mock.calls).toEqual([
      ['/documents', { params: undefined }],
      ['/documents', { params: { projectId: 'p1', scope: 'project' } }],
      ['/documents/categories', { params: undefined }],
      ['/documents/categories', { params: { projectId: 'p1' } }],
    ])
  })

  it('clears a category with null and leaves empty parents and projects out of a new category', async () => {
    await documentService.updateDocument('d/1', { title: 'T', description: '', categoryId: null })
    expect(client.put).toHaveBeenCalledWith('/documents/d%2F1', { title: 'T', description: '', categoryId: null })
    await documentService.createDocumentCategory({ name: 'N', parentId: '', projectId: '' })
    await documentService.createDocumentCategory({ name: 'N', parentId: 'c1', projectId: 'p1' })
    expect(client.post.mock.calls).toEqual([
      ['/documents/categories', { name: 'N' }],
      ['/documents/categories', { name: 'N', parentId: 'c1', projectId: 'p1' }],
    ])
    await documentService.updateDocumentCategory('c1', { name: 'N', parentId: null })
    expect(client.put).toHaveBeenLastCalledWith('/documents/categories/c1', { name: 'N', parentId: null })
  })

  it('fetches content as binary, with the download flag only when downloading', async () => {
    const raw = { data: new Blob(['x']), headers: {} }
    client.get.mockResolvedValue(raw)
    expect(await documentService.getDocumentContent('d1')).toBe(raw)
    await documentService.getDocumentContent('d1', { download: true })
    expect(client.get.mock.calls.map((c) => [c[0], c[1].params, c[1].responseType])).toEqual([
      ['/documents/d1/content', undefined, 'blob'],
      ['/documents/d1/content', { download: true }, 'blob'],
    ])
  })

  it('makes the envelope of a failed content fetch readable, and passes other bodies on as nothing', async () => {
    const failure = (body: string) =>
      Object.assign(new Error('Request failed'), { response: { status: 404, data: new Blob([body]) } })
    client.get.mockRejectedValueOnce(failure(JSON.stringify({ message: '文档不存在' })))
    await expect(documentService.getDocumentContent('d1')).rejects.toMatchObject({
      response: { data: { message: '文档不存在' } },
    })
    client.get.mockRejectedValueOnce(failure('<html>'))
    await expect(documentService.getDocumentContent('d1')).rejects.toMatchObject({ response: { data: undefined } })
  })

  it('reads the storage usage of the signed-in user', async () => {
    client.get.mockResolvedValue(envelope({ totalDocuments: 2 }))
    expect(await documentService.getStorageUsage()).toEqual({ totalDocuments: 2 })
    expect(client.get).toHaveBeenCalledWith('/auth/me/storage/usage')
  })
})

import { beforeEach, describe, expect, it, vi } from 'vitest'

const client = vi.hoisted(() => ({ get: vi.fn(), post: vi.fn(), put: vi.fn(), delete: vi.fn() }))
vi.mock('@/core/http', () => ({
  apiClient: client,
  unwrapData: (response: { data: { data: unknown } }) => response.data.data,
}))

import { projectService } from './projectService'

const envelope = (data: unknown) => ({ data: { data } })

beforeEach(() => {
  for (const fn of Object.values(client)) fn.mockReset()
  for (const fn of Object.values(client)) fn.mockResolvedValue(envelope({ id: 'x' }))
})

describe('projectService', () => {
  it('sends the status filter only when given', async () => {
    client.get.mockResolvedValue(envelope([{ id: 'b' }, { id: 'a' }]))
    expect(await projectService.getProjects()).toEqual([{ id: 'b' }, { id: 'a' }])
    await projectService.getProjects({ status: 'archived' })
    expect(client.get.mock.calls).toEqual([
      ['/projects', { params: undefined }],
      ['/projects', { params: { status: 'archived' } }],
    ])
  })

  it('archives with a body holding the status alone', async () => {
    await projectService.updateProject('p1', { status: 'archived' })
    expect(client.put).toHaveBeenCalledWith('/projects/p1', { status: 'archived' })
  })

  it('adds and removes members on the project path', async () => {
    await projectService.addProjectMember('p1', 'u 2', 'editor')
    await projectService.removeProjectMember('p1', 'u/2')
    expect(client.post).toHaveBeenCalledWith('/projects/p1/members', { userId: 'u 2', role: 'editor' })
    expect(client.delete).toHaveBeenCalledWith('/projects/p1/members/u%2F2')
  })

  it('posts a payment to its project with the whole body, leaving out an empty expected date', async () => {
    const body = { projectId: 'p1', amount: 100, type: 'initial' as const, condition: '', expectedDate: '', remark: '' }
    await projectService.createPaymentRecord(body)
    expect(client.post).toHaveBeenCalledWith('/projects/p1/payments', {
      projectId: 'p1', amount: 100, type: 'initial', condition: '', remark: '',
    })
    await projectService.updatePaymentRecord('p1', 'r1', { amount: 5, type: 'final', condition: 'c', expectedDate: '2024-05-01', remark: '' })
    expect(client.put).toHaveBeenCalledWith('/projects/p1/payments/r1', {
      amount: 5, type: 'final', condition: 'c', expectedDate: '2024-05-01', remark: '',
    })
  })

  it('completes a payment with no body', async () => {
    await projectService.completePayment('p1', 'r1')
    expect(client.post).toHaveBeenCalledWith('/projects/p1/payments/r1/complete')
  })
})

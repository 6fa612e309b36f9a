// Small project, member and payment records for the tests of the project views.
import type { PaymentRecord, Project, ProjectMember } from './models'

export function makeProject(overrides: Partial<Project> & Pick<Project, 'id'>): Project {
  return {
    name: `项目 ${overrides.id}`,
    description: null,
    color: '#FF8800',
    status: 'active',
    amount: null,
    received_amount: null,
    plan_start_date: null,
    plan_end_date: null,
    created_at: '2024-05-01T01:00:00.000Z',
    updated_at: '2024-05-02T01:00:00.000Z',
    ...overrides,
  }
}

export function makeMember(overrides: Partial<ProjectMember> & Pick<ProjectMember, 'user_id' | 'role'>): ProjectMember {
  return {
    nickname: `成员 ${overrides.user_id}`,
    account: `user${overrides.user_id}`,
    email: `user${overrides.user_id}@example.com`,
    avatar: '',
    joined_at: '2024-05-01T01:00:00.000Z',
    ...overrides,
  }
}

export function makePayment(overrides: Partial<PaymentRecord> & Pick<PaymentRecord, 'id'>): PaymentRecord {
  return {
    amount: 1000,
    type: 'progress',
    condition: '',
    expected_date: null,
    actual_date: null,
    status: 'pending',
    remark: '',
    ...overrides,
  }
}

// Project records as the service returns them, and the bodies the client sends.

export type ProjectStatus = 'active' | 'archived'
export type MemberRole = 'owner' | 'admin' | 'editor' | 'viewer'
export type PaymentType = 'initial' | 'progress' | 'final' | 'warranty' | 'other'
export type PaymentStatus = 'pending' | 'completed'

export interface Project {
  id: string
  name: string
  description?: string | null
  color: string
  status: ProjectStatus | string
  amount?: number | null
  received_amount?: number | null
  plan_start_date?: string | null
  plan_end_date?: string | null
  created_at: string
  updated_at: string
}

/** Create or (partial) update body of a project. */
export interface ProjectBody {
  name?: string
  description?: string
  color?: string
  status?: ProjectStatus
  amount?: number
  planStartDate?: string | null
  planEndDate?: string | null
}

export interface ProjectMember {
  user_id: string
  nickname: string
  account: string
  email: string
  avatar?: string | null
  role: MemberRole | string
  joined_at: string
}

/** Roles a member can be given; "owner" is never assigned by the client. */
export type AssignableRole = Exclude<MemberRole, 'owner'>

export interface PaymentRecord {
  id: string
  amount: number | string
  type: PaymentType | string
  condition?: string | null
  expected_date?: string | null
  actual_date?: string | null
  status: PaymentStatus | string
  remark?: string | null
}

export interface PaymentRecordBody {
  amount: number
  type: PaymentType
  condition: string
  /** "YYYY-MM-DD"; left out when empty. */
  expectedDate?: string
  remark: string
}

export interface PaymentRecordCreateBody extends PaymentRecordBody {
  projectId: string
}

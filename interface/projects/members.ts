// The member list's search: nickname, account, e-mail and the role's value (not its label).
import type { AssignableRole, ProjectMember } from './models'
import { memberRoleLabel } from './vocabularies'

export function filterMembers(members: readonly ProjectMember[], keyword: string): ProjectMember[] {
  const needle = keyword.trim().toLowerCase()
  if (!needle) return [...members]
  return members.filter((member) =>
    [member.nickname ?? '', member.account, member.email ?? '', member.role].join(' ').toLowerCase().includes(needle),
  )
}

const ASSIGNABLE_ROLES: readonly AssignableRole[] = ['viewer', 'editor', 'admin']

export const ROLE_OPTIONS = ASSIGNABLE_ROLES.map((value) => ({ value, label: memberRoleLabel(value) }))

export function removeMemberText(member: Pick<ProjectMember, 'nickname'>): string {
  return `确定要移除成员"${member.nickname}"吗？`
}

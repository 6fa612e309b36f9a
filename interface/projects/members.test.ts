import { describe, expect, it } from 'vitest'
import { filterMembers, removeMemberText } from './members'
import { makeMember } from './testProjects'

const MEMBERS = [
  makeMember({ user_id: '1', role: 'owner', nickname: 'Alice', email: 'alice@corp.cn' }),
  makeMember({ user_id: '2', role: 'admin', nickname: '李雷', account: 'lilei' }),
  makeMember({ user_id: '3', role: 'viewer', nickname: '韩梅梅', email: '' }),
]

describe('filterMembers', () => {
  it.each([
    ['', ['1', '2', '3']],
    ['owner', ['1']],
    ['所有者', []],
    ['ADMIN', ['2']],
    [' lilei ', ['2']],
    ['corp.cn', ['1']],
    ['梅', ['3']],
    ['view', ['3']],
  ])('%j keeps %j', (keyword, ids) => {
    expect(filterMembers(MEMBERS, keyword).map((member) => member.user_id)).toEqual(ids)
  })
})

it('asks by the nickname in ASCII quotes', () => {
  expect(removeMemberText({ nickname: '李雷' })).toBe('确定要移除成员"李雷"吗？')
})

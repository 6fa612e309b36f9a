import { describe, expect, it } from 'vitest'
import { createMemoryHistory, createRouter } from 'vue-router'
import { sidebarEntries } from '@/core/layout/navigation'
import { mainPageRoutes } from '@/core/pages'

describe('main pages', () => {
  it('give the sidebar its entries in order, each leading to its named page', () => {
    const router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/', children: mainPageRoutes() }] })
    const entries = sidebarEntries.map((entry) => [entry.label, entry.path, router.resolve(entry.path).name])
    expect(entries).toEqual([
      ['指挥大厅', '/', 'Dashboard'],
      ['工作助手', '/assistant', 'AssistantCenter'],
      ['待办中心', '/todos', 'TodoCenter'],
      ['便签墙', '/notes', 'NoteCenter'],
      ['密码管理', '/passwords', 'PasswordCenter'],
      ['文档中心', '/documents', 'DocumentCenter'],
      ['我的项目', '/projects', 'ProjectList'],
      ['日历看板', '/board', 'Board'],
    ])
    expect(router.resolve('/projects/p-1').name).toBe('ProjectDetail')
  })
})

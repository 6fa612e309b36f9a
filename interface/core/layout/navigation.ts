import type { Component } from 'vue'
import { Calendar, ChatDotRound, DataAnalysis, Document, Files, Folder, Lock, Tickets } from '@element-plus/icons-vue'

export interface SidebarEntry {
  path: string
  label: string
  icon: Component
}

export const sidebarEntries: SidebarEntry[] = [
  { path: '/', label: '指挥大厅', icon: DataAnalysis },
  { path: '/assistant', label: '工作助手', icon: ChatDotRound },
  { path: '/todos', label: '待办中心', icon: Document },
  { path: '/notes', label: '便签墙', icon: Tickets },
  { path: '/passwords', label: '密码管理', icon: Lock },
  { path: '/documents', label: '文档中心', icon: Files },
  { path: '/projects', label: '我的项目', icon: Folder },
  { path: '/board', label: '日历看板', icon: Calendar },
]

// Sections whose inner pages (a project's detail, ...) keep their entry highlighted.
const SECTION_PREFIXES = ['/projects', '/assistant', '/notes', '/passwords']

/** The sidebar path to highlight for the current route path. */
export function activeEntryPath(path: string): string {
  const section = SECTION_PREFIXES.find((prefix) => path.startsWith(prefix))
  if (section) return section
  return path === '/dashboard' ? '/' : path
}

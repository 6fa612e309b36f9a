// The main pages inside the frame: one list from which the child routes of "/" and the sidebar
// are built. A page is added here by giving its entry its view.
import type { Component } from 'vue'
import type { NavigationGuardWithThis, RouteRecordRaw } from 'vue-router'
import { Calendar, ChatDotRound, DataAnalysis, Document, Files, Folder, Lock, Tickets } from '@element-plus/icons-vue'
import { checkVaultAccess } from '@/vault/vaultRouteCheck'

type ViewLoader = () => Promise<Component | { default: Component }>

export interface MainPage {
  /** Path relative to "/"; "" is the start page. */
  path: string
  /** Route name. */
  name: string
  /** Loaded on first use. */
  view: ViewLoader
  /** A check before the page opens (the locked vault asks for its second password first). */
  beforeEnter?: NavigationGuardWithThis<undefined>
  /** The page's sidebar entry; pages reached from another page (a project's detail) have none. */
  sidebar?: {
    label: string
    icon: Component
    /** Paths below the entry's own (a project's detail, ...) keep it highlighted. */
    section?: boolean
  }
}


export const mainPages: readonly MainPage[] = [
  { path: '', name: 'Dashboard', view: () => import('@/dashboard/Dashboard.vue'), sidebar: { label: '指挥大厅', icon: DataAnalysis } },
  {
    path: 'assistant',
    name: 'AssistantCenter',
    view: () => import('@/assistant/AssistantCenter.vue'),
    sidebar: { label: '工作助手', icon: ChatDotRound, section: true },
  },
  {
    path: 'todos',
    name: 'TodoCenter',
    view: () => import('@/tasks/TodoCenter.vue'),
    sidebar: { label: '待办中心', icon: Document },
  },
  {
    path: 'notes',
    name: 'NoteCenter',
    view: () => import('@/notes/NoteCenter.vue'),
    sidebar: { label: '便签墙', icon: Tickets, section: true },
  },
  {
    path: 'passwords',
    name: 'PasswordCenter',
    view: () => import('@/vault/PasswordCenter.vue'),
    beforeEnter: checkVaultAccess,
    sidebar: { label: '密码管理', icon: Lock, section: true },
  },
  {
    path: 'documents',
    name: 'DocumentCenter',
    view: () => import('@/documents/DocumentCenter.vue'),
    sidebar: { label: '文档中心', icon: Files },
  },
  {
    path: 'projects',
    name: 'ProjectList',
    view: () => import('@/projects/ProjectList.vue'),
    sidebar: { label: '我的项目', icon: Folder, section: true },
  },
  { path: 'projects/:id', name: 'ProjectDetail', view: () => import('@/projects/ProjectDetail.vue') },
  { path: 'board', name: 'Board', view: () => import('@/tasks/BoardView.vue'), sidebar: { label: '日历看板', icon: Calendar } },
]

/** The child routes of "/"; "/dashboard" leads to the start page. */
export function mainPageRoutes(): RouteRecordRaw[] {
  return mainPages.flatMap(({ path, name, view, beforeEnter }): RouteRecordRaw[] => {
    const route: RouteRecordRaw = { path, name, component: view, ...(beforeEnter ? { beforeEnter } : {}) }
    return path === '' ? [route, { path: 'dashboard', redirect: '/' }] : [route]
  })
}

import { createRouter, createWebHistory, type RouteLocationNormalized, type RouteRecordRaw } from 'vue-router'
import { useAuthStore } from '@/core/stores/auth'

declare module 'vue-router' {
  interface RouteMeta {
    requiresAuth?: boolean
  }
}

const EmptyView = () => import('@/core/views/EmptyView.vue')

export const routes: RouteRecordRaw[] = [
  { path: '/login', name: 'Login', component: () => import('@/core/views/Login.vue'), meta: { requiresAuth: false } },
  {
    path: '/register',
    name: 'Register',
    component: () => import('@/core/views/Register.vue'),
    meta: { requiresAuth: false },
  },
  {
    path: '/',
    component: () => import('@/core/layout/MainLayout.vue'),
    meta: { requiresAuth: true },
    children: [
      { path: '', name: 'Dashboard', component: EmptyView },
      { path: 'dashboard', redirect: '/' },
      { path: 'assistant', name: 'AssistantCenter', component: EmptyView },
      { path: 'todos', name: 'TodoCenter', component: () => import('@/tasks/TodoCenter.vue') },
      { path: 'notes', name: 'NoteCenter', component: EmptyView },
      { path: 'passwords', name: 'PasswordCenter', component: EmptyView },
      { path: 'documents', name: 'DocumentCenter', component: EmptyView },
      { path: 'projects', name: 'ProjectList', component: EmptyView },
      { path: 'projects/:id', name: 'ProjectDetail', component: EmptyView },
      { path: 'board', name: 'Board', component: EmptyView },
    ],
  },
]

/** The route guard: where a navigation to `to` must go instead, or true to proceed. */
export function guardRoute(to: RouteLocationNormalized, isAuthenticated: boolean): string | true {
  const needsSession = to.meta.requiresAuth !== false
  if (needsSession && !isAuthenticated) return '/login'
  if (!needsSession && isAuthenticated && (to.path === '/login' || to.path === '/register')) return '/'
  return true
}

export const router = createRouter({ history: createWebHistory(), routes })

router.beforeEach((to) => guardRoute(to, useAuthStore().isAuthenticated()))

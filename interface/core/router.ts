import { createRouter, createWebHistory, type RouteLocationNormalized, type RouteRecordRaw } from 'vue-router'
import { mainPageRoutes } from '@/core/pages'
import { useAuthStore } from '@/core/stores/auth'

declare module 'vue-router' {
  interface RouteMeta {
    requiresAuth?: boolean
  }
}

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
    // An unknown address shows a not-found view inside the frame, with a way back.
    children: [
      ...mainPageRoutes(),
      { path: ':unknown(.*)*', name: 'NotFound', component: () => import('@/core/views/NotFoundView.vue') },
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

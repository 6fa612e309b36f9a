import type { Component } from 'vue'
import { mainPages } from '@/core/pages'

export interface SidebarEntry {
  path: string
  label: string
  icon: Component
  section: boolean
}

export const sidebarEntries: SidebarEntry[] = mainPages.flatMap(({ path, sidebar }) =>
  sidebar ? [{ path: `/${path}`, label: sidebar.label, icon: sidebar.icon, section: sidebar.section ?? false }] : [],
)

/** The sidebar path to highlight for the current route path. */
export function activeEntryPath(path: string): string {
  const section = sidebarEntries.find((entry) => entry.section && path.startsWith(entry.path))
  if (section) return section.path
  return path === '/dashboard' ? '/' : path
}

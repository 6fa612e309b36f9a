// The tabs of a project's detail view and how the route's `tab` names them.
export const PROJECT_TABS = [
  { name: 'board', label: '看板' },
  { name: 'list', label: '列表' },
  { name: 'members', label: '成员' },
  { name: 'documents', label: '文档' },
  { name: 'payments', label: '收款' },
] as const

export type ProjectTab = (typeof PROJECT_TABS)[number]['name']

/** Anything that is not a tab's name (absent, a list, another word) counts as "board". */
export function validTab(value: unknown): ProjectTab {
  return PROJECT_TABS.find((tab) => tab.name === value)?.name ?? 'board'
}

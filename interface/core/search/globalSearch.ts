// The header's global search: the service call, and how each kind of hit is shown and where
// choosing it leads.
import type { RouteLocationRaw } from 'vue-router'
import { apiClient, unwrapData } from '@/core/http'

export const SEARCH_MIN_LENGTH = 2
export const SEARCH_LIMIT = 5
export const SEARCH_PAUSE_MS = 260

export interface ProjectHit {
  type: 'project'
  id: string
  name: string
  description?: string | null
  status?: string | null
}

export interface TaskHit {
  type: 'task'
  id: string
  title: string
  project_id?: string | null
  project_name?: string | null
  assignee_name?: string | null
  creator_name?: string | null
}

export interface DocumentHit {
  type: 'document'
  id: string
  title: string
  file_name?: string | null
  project_id?: string | null
  project_name?: string | null
  owner_name?: string | null
}

export interface MemberHit {
  type: 'member'
  project_id: string
  user_id: string
  display_name: string
  project_name?: string | null
  role?: string | null
  email?: string | null
  account?: string | null
}

export interface NoteHit {
  type: 'note'
  id: string
  title: string
  preview?: string | null
  pinned?: boolean
}

export type SearchHit = ProjectHit | TaskHit | DocumentHit | MemberHit | NoteHit

export interface SearchResult {
  keyword: string
  projects: ProjectHit[]
  tasks: TaskHit[]
  documents: DocumentHit[]
  members: MemberHit[]
  notes: NoteHit[]
  total: number
}

export type SearchSectionKey = 'projects' | 'tasks' | 'documents' | 'members' | 'notes'

export const SEARCH_SECTIONS: readonly { key: SearchSectionKey; label: string }[] = [
  { key: 'projects', label: '项目' },
  { key: 'tasks', label: '任务' },
  { key: 'documents', label: '文档' },
  { key: 'members', label: '成员' },
  { key: 'notes', label: '便签' },
]

export function emptySearchResult(keyword = ''): SearchResult {
  return { keyword, projects: [], tasks: [], documents: [], members: [], notes: [], total: 0 }
}

export async function searchEverything(q: string): Promise<SearchResult> {
  const data = unwrapData<Partial<SearchResult> | null>(await apiClient.get('/search', { params: { q, limit: SEARCH_LIMIT } }))
  return { ...emptySearchResult(q), ...(data ?? {}) }
}

const ROLE_LABELS: Record<string, string> = { owner: '负责人', admin: '管理员', editor: '编辑者', viewer: '查看者' }

export function roleLabel(role: string | null | undefined): string {
  return (role && ROLE_LABELS[role]) ?? role ?? ''
}

export interface HitLines {
  title: string
  subtitle: string
  side: string
}

export function hitLines(hit: SearchHit): HitLines {
  switch (hit.type) {
    case 'project': {
      const archived = hit.status === 'archived'
      return {
        title: hit.name,
        subtitle: hit.description || (archived ? '已归档项目' : '进行中项目'),
        side: archived ? '项目' : '进行中',
      }
    }
    case 'task':
      return {
        title: hit.title,
        subtitle: hit.project_name || '日常待办',
        side: hit.assignee_name || hit.creator_name || '未指定成员',
      }
    case 'document':
      return {
        title: hit.title,
        subtitle: `${hit.project_name || '个人空间'} / ${hit.file_name ?? ''}`,
        side: hit.owner_name || '未知上传人',
      }
    case 'member':
      return {
        title: hit.display_name,
        subtitle: `${hit.project_name ?? ''} / ${roleLabel(hit.role)}`,
        side: hit.email || hit.account || '',
      }
    case 'note':
      return { title: hit.title, subtitle: hit.preview ?? '', side: hit.pinned ? '置顶便签' : '便签' }
  }
}

export function hitKey(hit: SearchHit): string {
  return hit.type === 'member' ? [hit.type, hit.project_id, hit.user_id].join(':') : [hit.type, hit.id].join(':')
}

export function hitTarget(hit: SearchHit, queryText: string): RouteLocationRaw {
  switch (hit.type) {
    case 'project':
      return `/projects/${hit.id}`
    case 'task':
      return hit.project_id
        ? { path: `/projects/${hit.project_id}`, query: { tab: 'list', keyword: hit.title } }
        : { path: '/todos', query: { keyword: hit.title } }
    case 'document':
      return hit.project_id
        ? { path: `/projects/${hit.project_id}`, query: { tab: 'documents', keyword: hit.title } }
        : { path: '/documents', query: { keyword: hit.title } }
    case 'member':
      return { path: `/projects/${hit.project_id}`, query: { tab: 'members', keyword: hit.display_name } }
    case 'note':
      return { path: '/notes', query: { keyword: queryText.trim() || hit.title, noteId: hit.id } }
    default:
      return '/'
  }
}

export function firstHit(result: SearchResult): SearchHit | null {
  for (const { key } of SEARCH_SECTIONS) {
    const hits = result[key] ?? []
    if (hits.length > 0) return hits[0]
  }
  return null
}

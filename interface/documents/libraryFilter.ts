// The library's list rules: which documents a filter keeps, their figures and category texts.
import { categoryPathText, type CategoryIndex } from './categoryTree'
import type { Document } from './models'

export type ScopeFilter = 'all' | 'personal' | 'project'

export interface LibraryFilter {
  projectMode: boolean
  scope: ScopeFilter
  /** The chosen category and its sub-categories in the page tree; null without a category filter. */
  categoryIds: ReadonlySet<string> | null
  keyword: string
}

// Records are replaced, never changed, so each one's search text is built once, not per keystroke.
const searchTexts = new WeakMap<Document, string>()

function searchText(doc: Document): string {
  let text = searchTexts.get(doc)
  if (text === undefined) {
    text = [doc.title, doc.file_name, doc.description, doc.project_name, doc.owner_name]
      .map((part) => part ?? '')
      .join(' ')
      .toLowerCase()
    searchTexts.set(doc, text)
  }
  return text
}

export function filterDocuments(documents: Document[], filter: LibraryFilter): Document[] {
  const keyword = filter.keyword.trim().toLowerCase()
  const pageKind = filter.projectMode ? 'project' : 'personal'
  return documents.filter((doc) => {
    if (!filter.projectMode && filter.scope !== 'all' && doc.source_type !== filter.scope) return false
    if (filter.categoryIds) {
      if (doc.source_type !== pageKind || !doc.category_id || !filter.categoryIds.has(doc.category_id)) return false
    }
    return !keyword || searchText(doc).includes(keyword)
  })
}

export function totalSize(documents: Document[]): number {
  return documents.reduce((sum, doc) => sum + (Number(doc.file_size) || 0), 0)
}

export function countBySource(documents: Document[]): { personal: number; project: number } {
  const counts = { personal: 0, project: 0 }
  for (const doc of documents) {
    if (doc.source_type === 'personal' || doc.source_type === 'project') counts[doc.source_type] += 1
  }
  return counts
}

/** The category text of a row; the record's own name when its tree is not at hand. */
export function recordCategoryText(doc: Document, treeIndex: CategoryIndex | undefined): string {
  if (!doc.category_id) return '未分类'
  if (treeIndex && treeIndex.size > 0) return categoryPathText(doc.category_id, treeIndex)
  return doc.category_name || '未分类'
}

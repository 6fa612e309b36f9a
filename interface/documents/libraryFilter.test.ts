import { describe, expect, it } from 'vitest'
import { indexCategories } from './categoryTree'
import { countBySource, filterDocuments, recordCategoryText, totalSize, type LibraryFilter } from './libraryFilter'
import type { Document, DocumentCategory } from './models'

const doc = (id: string, fields: Partial<Document>): Document => ({
  id,
  title: id,
  file_name: `${id}.txt`,
  file_size: 10,
  source_type: 'personal',
  can_manage: true,
  storage_provider: 'local',
  storage_bucket: '',
  storage_path: '',
  updated_at: '',
  ...fields,
})

const docs = [
  doc('p-top', { category_id: 'top', description: '季度 Report' }),
  doc('p-sub', { category_id: 'sub', file_size: 20 }),
  doc('p-none', { owner_name: '王五' }),
  doc('j-top', { source_type: 'project', category_id: 'top', project_name: 'Apollo', file_size: 30 }),
]

const base: LibraryFilter = { projectMode: false, scope: 'all', categoryIds: null, keyword: '' }
const ids = (filter: Partial<LibraryFilter>) => filterDocuments(docs, { ...base, ...filter }).map((d) => d.id)

describe('library filter', () => {
  it.each([
    [{}, ['p-top', 'p-sub', 'p-none', 'j-top']],
    [{ scope: 'personal' }, ['p-top', 'p-sub', 'p-none']],
    [{ scope: 'project' }, ['j-top']],
    // a parent category includes its sub-categories; uncategorised and project documents drop out in global mode
    [{ categoryIds: new Set(['top', 'sub']) }, ['p-top', 'p-sub']],
    [{ categoryIds: new Set(['sub']) }, ['p-sub']],
    // in project mode the filter applies to project documents and the scope is ignored
    [{ projectMode: true, scope: 'personal', categoryIds: new Set(['top']) }, ['j-top']],
    [{ keyword: '  report ' }, ['p-top']],
    [{ keyword: 'apollo' }, ['j-top']],
    [{ keyword: '王五' }, ['p-none']],
    [{ keyword: 'P-SUB.TXT' }, ['p-sub']],
    [{ keyword: 'nothing' }, []],
  ] as [Partial<LibraryFilter>, string[]][])('%o keeps %o', (filter, expected) => {
    expect(ids(filter)).toEqual(expected)
  })

  it('counts and sums the documents', () => {
    expect(countBySource(docs)).toEqual({ personal: 3, project: 1 })
    expect(totalSize(docs)).toBe(70)
    expect(totalSize([])).toBe(0)
  })

  it('names a row category from its tree, else from the record', () => {
    const tree: DocumentCategory[] = [{ id: 'top', name: '合同', level: 1, path_label: '合同' }]
    const withName = doc('x', { category_id: 'top', category_name: '旧名称' })
    expect(recordCategoryText(withName, indexCategories(tree))).toBe('合同')
    expect(recordCategoryText(withName, new Map())).toBe('旧名称')
    expect(recordCategoryText(withName, undefined)).toBe('旧名称')
    expect(recordCategoryText(doc('y', { category_id: 'gone' }), indexCategories(tree))).toBe('未分类')
    expect(recordCategoryText(doc('z', {}), indexCategories(tree))).toBe('未分类')
  })
})

// Functions over category trees (arrays of top-level nodes with nested children).
import type { CategoryOption, DocumentCategory, FlatCategory } from './models'

export const UNCATEGORISED_TEXT = '未分类'
export const MAX_CATEGORY_LEVELS = 5

export type CategoryIndex = Map<string, DocumentCategory>

function* walk(tree: DocumentCategory[]): Generator<DocumentCategory> {
  for (const node of tree) {
    yield node
    if (node.children?.length) yield* walk(node.children)
  }
}

export function indexCategories(tree: DocumentCategory[]): CategoryIndex {
  const index: CategoryIndex = new Map()
  for (const node of walk(tree)) index.set(node.id, node)
  return index
}

export function flattenCategories(tree: DocumentCategory[]): FlatCategory[] {
  return [...walk(tree)].map((node) => ({
    id: node.id,
    name: node.name,
    parent_id: node.parent_id ?? null,
    level: node.level,
    path_label: node.path_label,
  }))
}

/** The tree for a cascading picker, optionally without some nodes (and so their descendants). */
export function toCascaderOptions(tree: DocumentCategory[], excluded: ReadonlySet<string> = new Set()): CategoryOption[] {
  return tree
    .filter((node) => !excluded.has(node.id))
    .map((node) => {
      const option: CategoryOption = { id: node.id, name: node.name }
      const children = toCascaderOptions(node.children ?? [], excluded)
      if (children.length) option.children = children
      return option
    })
}

/** The picker props for trees in which any level may be chosen and only the chosen id is yielded. */
export const categoryCascaderProps = {
  value: 'id',
  label: 'name',
  children: 'children',
  checkStrictly: true,
  emitPath: false,
} as const

export function collectSubtree(tree: DocumentCategory[], id: string): Set<string> {
  const node = indexCategories(tree).get(id)
  return node ? new Set([...walk([node])].map((n) => n.id)) : new Set()
}

export function categoryPathText(id: string | null | undefined, index: CategoryIndex): string {
  if (!id) return UNCATEGORISED_TEXT
  return index.get(id)?.path_label || UNCATEGORISED_TEXT
}

/** Parents a category may move under: the tree without it and its descendants. */
export function parentChoices(tree: DocumentCategory[], movingId: string): CategoryOption[] {
  return toCascaderOptions(tree, movingId ? collectSubtree(tree, movingId) : undefined)
}

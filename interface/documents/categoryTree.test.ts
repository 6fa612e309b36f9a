import { describe, expect, it } from 'vitest'
import {
  categoryPathText,
  collectSubtree,
  flattenCategories,
  indexCategories,
  parentChoices,
  toCascaderOptions,
} from './categoryTree'
import type { DocumentCategory } from './models'

const node = (id: string, level: number, path: string, children?: DocumentCategory[], parent_id?: string): DocumentCategory => ({
  id,
  name: id.toUpperCase(),
  level,
  path_label: path,
  parent_id,
  children,
})

// A (B, C (E (F (G)))), D: five levels deep along A › C › E › F › G.
const tree: DocumentCategory[] = [
  node('a', 1, 'A', [
    node('b', 2, 'A / B', undefined, 'a'),
    node('c', 2, 'A / C', [node('e', 3, 'A / C / E', [node('f', 4, 'A / C / E / F', [node('g', 5, 'A / C / E / F / G', [], 'f')], 'e')], 'c')], 'a'),
  ]),
  node('d', 1, 'D'),
]

describe('category trees', () => {
  it('flattens depth-first, parents before children, with levels and nulls for absent parents', () => {
    const flat = flattenCategories(tree)
    expect(flat.map((c) => c.id)).toEqual(['a', 'b', 'c', 'e', 'f', 'g', 'd'])
    expect(flat.map((c) => c.level)).toEqual([1, 2, 2, 3, 4, 5, 1])
    expect(flat[0]).toEqual({ id: 'a', name: 'A', parent_id: null, level: 1, path_label: 'A' })
    expect(flat[5].parent_id).toBe('f')
    expect(flat.every((c) => !('children' in c))).toBe(true)
  })

  it('indexes every level and names paths, falling back to 未分类', () => {
    const index = indexCategories(tree)
    expect([...index.keys()].sort()).toEqual(['a', 'b', 'c', 'd', 'e', 'f', 'g'])
    expect(categoryPathText('g', index)).toBe('A / C / E / F / G')
    const cases: [string | null | undefined, string][] = [['', '未分类'], [null, '未分类'], ['zz', '未分类']]
    for (const [id, text] of cases) expect(categoryPathText(id, index)).toBe(text)
    expect(categoryPathText('x', indexCategories([node('x', 1, '')]))).toBe('未分类')
  })

  it('collects a subtree: itself and every descendant, nothing for an unknown id', () => {
    expect(collectSubtree(tree, 'a')).toEqual(new Set(['a', 'b', 'c', 'e', 'f', 'g']))
    expect(collectSubtree(tree, 'd')).toEqual(new Set(['d']))
    expect(collectSubtree(tree, 'e')).toEqual(new Set(['e', 'f', 'g']))
    expect(collectSubtree(tree, 'nope')).toEqual(new Set())
  })

  it('reduces to picker options with children only where there are some', () => {
    expect(toCascaderOptions([node('d', 1, 'D', []), node('a', 1, 'A', [node('b', 2, 'A / B')])])).toEqual([
      { id: 'd', name: 'D' },
      { id: 'a', name: 'A', children: [{ id: 'b', name: 'B' }] },
    ])
  })

  it('never offers a category or its descendants as its own new parent', () => {
    const ids = (options: ReturnType<typeof parentChoices>): string[] =>
      options.flatMap((o) => [o.id, ...ids(o.children ?? [])])
    expect(ids(parentChoices(tree, 'c'))).toEqual(['a', 'b', 'd'])
    expect(ids(parentChoices(tree, 'a'))).toEqual(['d'])
    expect(ids(parentChoices(tree, ''))).toEqual(['a', 'b', 'c', 'e', 'f', 'g', 'd'])
  })
})

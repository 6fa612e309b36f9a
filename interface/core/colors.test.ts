import { readdirSync, readFileSync } from 'node:fs'
import { dirname, join, relative } from 'node:path'
import { fileURLToPath } from 'node:url'
import { describe, expect, it } from 'vitest'
import { THEME_COLOR_VARIABLES } from '@/core/colors'

// Read from disk: the test run hands style sheets to code empty.
const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..')
const OWNERS = ['core/colors.ts', 'core/styles/theme.css']

function sourceFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name)
    if (entry.isDirectory()) return ['node_modules', 'dist'].includes(entry.name) ? [] : sourceFiles(path)
    return /\.(ts|vue|css)$/.test(entry.name) && !entry.name.endsWith('.test.ts') ? [relative(ROOT, path)] : []
  })
}

describe('colour tokens', () => {
  it('match the variables the theme declares', () => {
    const rootBlock = readFileSync(join(ROOT, 'core/styles/theme.css'), 'utf8').match(/:root\s*\{([^}]*)\}/)![1]
    for (const [variable, colour] of Object.entries(THEME_COLOR_VARIABLES)) {
      const declared = rootBlock.match(new RegExp(`${variable}:\\s*(#[0-9a-fA-F]{6})`))?.[1]
      expect(declared?.toUpperCase(), variable).toBe(colour)
    }
  })

  it('are written out only in the theme and core/colors.ts', () => {
    const colours = Object.values(THEME_COLOR_VARIABLES)
    const files = sourceFiles(ROOT)
    const retyped = files
      .filter((file) => !OWNERS.includes(file))
      .filter((file) => colours.some((colour) => readFileSync(join(ROOT, file), 'utf8').toUpperCase().includes(colour)))
    expect(files).toContain('tasks/boardDrag.css')
    expect(retyped).toEqual([])
  })
})

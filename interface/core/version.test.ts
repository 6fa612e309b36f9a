import { readFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { describe, expect, it } from 'vitest'

// The top CMakeLists.txt owns the version; the interface's package files must follow it.
const INTERFACE = join(dirname(fileURLToPath(import.meta.url)), '..')
const read = (path: string) => readFileSync(join(INTERFACE, path), 'utf8')

describe('version', () => {
  it('is the one the top CMakeLists.txt declares', () => {
    const declared = read('../CMakeLists.txt').match(/project\(\s*tarnwell\s+VERSION\s+(\d+\.\d+\.\d+)/)?.[1]
    const lock = JSON.parse(read('package-lock.json'))
    expect(declared).toMatch(/^\d+\.\d+\.\d+$/)
    expect([JSON.parse(read('package.json')).version, lock.version, lock.packages[''].version]).toEqual([
      declared,
      declared,
      declared,
    ])
  })
})

// Every text colour this program defines reaches 4.5:1 (WCAG AA) in both themes, on the
// surfaces it is drawn on.
import { readFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { describe, expect, it } from 'vitest'
import { priorityBadgeStyle } from '@/tasks/labels'

type Rgb = [number, number, number]

const css = readFileSync(join(dirname(fileURLToPath(import.meta.url)), 'theme.css'), 'utf8')

function block(selector: string): Map<string, string> {
  const start = css.indexOf(`${selector} {`)
  const body = css.slice(start, css.indexOf('\n}', start))
  return new Map([...body.matchAll(/(--[\w-]+):\s*(#[0-9a-fA-F]{6})\s*;/g)].map(([, name, value]) => [name, value]))
}

const themes = { light: block(':root'), dark: new Map([...block(':root'), ...block('html.dark')]) }

function rgb(hex: string): Rgb {
  return [1, 3, 5].map((at) => parseInt(hex.slice(at, at + 2), 16)) as Rgb
}

function luminance(color: Rgb): number {
  const [r, g, b] = color.map((channel) => {
    const c = channel / 255
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4
  })
  return 0.2126 * r + 0.7152 * g + 0.0722 * b
}

function contrast(a: Rgb, b: Rgb): number {
  const [high, low] = [luminance(a), luminance(b)].sort((x, y) => y - x)
  return (high + 0.05) / (low + 0.05)
}

/** `share` of `top` painted over `bottom`. */
function mix(top: Rgb, bottom: Rgb, share: number): Rgb {
  return top.map((channel, i) => channel * share + bottom[i] * (1 - share)) as Rgb
}

const TEXTS = ['--app-text', '--app-text-muted', '--app-text-faint', '--app-danger-text', '--el-text-color-secondary']
const SURFACES = ['--app-surface', '--app-surface-muted', '--app-surface-raised', '--app-bg']

describe.each(Object.entries(themes))('%s theme', (theme, tokens) => {
  const color = (name: string) => {
    const value = tokens.get(name)
    if (!value) throw new Error(`${name} is not set in the ${theme} theme`)
    return rgb(value)
  }

  it.each(TEXTS.flatMap((text) => SURFACES.map((surface) => [text, surface])))('%s on %s', (text, surface) => {
    expect(contrast(color(text), color(surface))).toBeGreaterThanOrEqual(4.5)
  })

  // A focus indicator is no text: 3:1 is the bar for it, on every surface and the sidebar.
  it.each([...SURFACES, '--app-sidebar-bg'])('the focus ring on %s', (surface) => {
    expect(contrast(color('--app-focus-ring'), color(surface))).toBeGreaterThanOrEqual(3)
  })

  it.each(['low', 'medium', 'high', 'urgent'])('priority badge %s on a card', (priority) => {
    const style = priorityBadgeStyle(priority)
    const text = rgb(style[theme === 'dark' ? '--priority-color-dark' : '--priority-color'])
    const tint = rgb(/#[0-9a-fA-F]{6}/.exec(style.background)![0])
    for (const surface of ['--app-surface', '--app-surface-muted', '--app-surface-raised']) {
      expect(contrast(text, mix(tint, color(surface), 0.12))).toBeGreaterThanOrEqual(4.5)
    }
  })
})

// Turns one accent colour into the gradient and text colours of a coloured header,
// choosing light or dark text by the accent's luminance so titles stay readable.
import { DEFAULT_ACCENT } from '@/core/colors'

export interface HeaderStyleOptions {
  lightMix?: number
  darkTarget?: string
  darkMix?: number
}

export type HeaderStyle = Record<string, string>

const LIGHT_TEXT = '#F8FBFF'
const DARK_TEXT = '#142033'
const LUMINANCE_THRESHOLD = 0.45

const LONG_HEX = /^#[0-9a-f]{6}$/i
const SHORT_HEX = /^#[0-9a-f]{3}$/i

export function normalizeHexColor(color: string | null | undefined): string {
  const text = (color ?? '').trim()
  if (LONG_HEX.test(text)) return text.toUpperCase()
  if (SHORT_HEX.test(text)) {
    const [r, g, b] = text.slice(1)
    return `#${r}${r}${g}${g}${b}${b}`.toUpperCase()
  }
  return DEFAULT_ACCENT
}

function channels(color: string): [number, number, number] {
  const hex = normalizeHexColor(color)
  return [1, 3, 5].map((start) => parseInt(hex.slice(start, start + 2), 16)) as [number, number, number]
}

/** WCAG 2 relative luminance. */
export function relativeLuminance(color: string): number {
  const [r, g, b] = channels(color).map((value) => {
    const c = value / 255
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4
  })
  return 0.2126 * r + 0.7152 * g + 0.0722 * b
}

export function contrastTextColor(base: string): string {
  return relativeLuminance(base) > LUMINANCE_THRESHOLD ? DARK_TEXT : LIGHT_TEXT
}

export function mixColors(a: string, b: string, t: number): string {
  const from = channels(a)
  const to = channels(b)
  const hex = from.map((value, i) => {
    const mixed = Math.round(value + (to[i] - value) * t)
    return mixed.toString(16).padStart(2, '0').toUpperCase()
  })
  return `#${hex.join('')}`
}

const LIGHT_TEXT_VARIABLES: HeaderStyle = {
  '--header-title-color': LIGHT_TEXT,
  '--header-body-color': 'rgba(248, 251, 255, 0.88)',
  '--header-muted-color': 'rgba(248, 251, 255, 0.72)',
  '--header-shadow': '0 10px 24px rgba(8, 17, 32, 0.28)',
  '--header-glow': 'rgba(255, 255, 255, 0.16)',
  '--header-button-bg': 'rgba(255, 255, 255, 0.16)',
  '--header-button-border': 'rgba(255, 255, 255, 0.22)',
  '--header-button-hover-bg': 'rgba(255, 255, 255, 0.26)',
  '--header-button-hover-border': 'rgba(255, 255, 255, 0.4)',
}

const DARK_TEXT_VARIABLES: HeaderStyle = {
  '--header-title-color': DARK_TEXT,
  '--header-body-color': 'rgba(20, 32, 51, 0.86)',
  '--header-muted-color': 'rgba(20, 32, 51, 0.72)',
  '--header-shadow': '0 1px 0 rgba(255, 255, 255, 0.22)',
  '--header-glow': 'rgba(255, 255, 255, 0.28)',
  '--header-button-bg': 'rgba(255, 255, 255, 0.34)',
  '--header-button-border': 'rgba(20, 32, 51, 0.18)',
  '--header-button-hover-bg': 'rgba(255, 255, 255, 0.48)',
  '--header-button-hover-border': 'rgba(20, 32, 51, 0.26)',
}

export function buildHeaderStyle(color: string | null | undefined, options: HeaderStyleOptions = {}): HeaderStyle {
  const { lightMix = 0.12, darkTarget = '#0B1220', darkMix = 0.18 } = options
  const base = normalizeHexColor(color)
  const light = mixColors(base, '#FFFFFF', lightMix)
  const dark = mixColors(base, darkTarget, darkMix)
  const variables = contrastTextColor(base) === LIGHT_TEXT ? LIGHT_TEXT_VARIABLES : DARK_TEXT_VARIABLES
  return {
    background: `linear-gradient(135deg, ${light} 0%, ${dark} 100%)`,
    ...variables,
  }
}

/** Header style of the task detail dialog. */
export const DETAIL_HEADER_MIX: HeaderStyleOptions = { lightMix: 0.14, darkMix: 0.22 }

// Headers drawn by the dozen (list cards) share one style object per colour: an unchanged
// object is not written to the element again when a card is re-drawn.
const compactStyles = new Map<string, HeaderStyle>()
const COMPACT_STYLES_KEPT = 256

/** The gradient and title colour alone, for headers that use no other header variable. */
export function compactHeaderStyle(color: string | null | undefined): HeaderStyle {
  const base = normalizeHexColor(color)
  let style = compactStyles.get(base)
  if (!style) {
    const full = buildHeaderStyle(base)
    style = { background: full.background, '--header-title-color': full['--header-title-color'] }
    if (compactStyles.size >= COMPACT_STYLES_KEPT) compactStyles.clear()
    compactStyles.set(base, style)
  }
  return style
}

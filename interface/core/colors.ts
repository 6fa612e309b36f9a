// Colour tokens shared by scripts and styles. Each matches a variable of core/styles/theme.css;
// styles use the variable, scripts (inline styles, mixes) use the constant.

/** The brand blue and default task accent; CSS `var(--app-brand)`. */
export const DEFAULT_ACCENT = '#4F79FF'
/** The green of personal to-dos; CSS `var(--app-personal)`. */
export const PERSONAL_ACCENT = '#00B894'

/** The CSS variable each constant stands for, same in both themes. */
export const THEME_COLOR_VARIABLES: Readonly<Record<string, string>> = {
  '--app-brand': DEFAULT_ACCENT,
  '--app-personal': PERSONAL_ACCENT,
}

/** A component-kit tag tone; undefined is the kit's plain tag. */
export type TagType = 'primary' | 'success' | 'warning' | 'info' | 'danger' | undefined

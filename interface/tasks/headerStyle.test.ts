import { describe, expect, it } from 'vitest'
import { buildHeaderStyle, compactHeaderStyle, contrastTextColor, mixColors, normalizeHexColor, relativeLuminance } from './headerStyle'

describe('normalizeHexColor', () => {
  it.each([
    ['#abc', '#AABBCC'],
    ['#4f79ff', '#4F79FF'],
    ['  #00b894  ', '#00B894'],
    ['4F79FF', '#4F79FF'],
    ['#4F79FF80', '#4F79FF'],
    ['#12345', '#4F79FF'],
    ['#GGGGGG', '#4F79FF'],
    ['red', '#4F79FF'],
    ['', '#4F79FF'],
    [null, '#4F79FF'],
    [undefined, '#4F79FF'],
  ])('%j → %s', (input, expected) => {
    expect(normalizeHexColor(input)).toBe(expected)
  })
})

describe('colour arithmetic', () => {
  it('mixes per channel with rounding', () => {
    expect(mixColors('#000000', '#FFFFFF', 0.5)).toBe('#808080')
    expect(mixColors('#4F79FF', '#FFFFFF', 0)).toBe('#4F79FF')
    expect(mixColors('#4F79FF', '#0B1220', 1)).toBe('#0B1220')
  })

  it('chooses text colour by WCAG luminance around 0.45', () => {
    expect(relativeLuminance('#4F79FF')).toBeCloseTo(0.226, 3)
    expect(contrastTextColor('#4F79FF')).toBe('#F8FBFF')
    expect(contrastTextColor('#FFFFFF')).toBe('#142033')
    expect(contrastTextColor('#FACC15')).toBe('#142033')
    expect(contrastTextColor('#000000')).toBe('#F8FBFF')
  })
})

describe('buildHeaderStyle', () => {
  it('runs the default accent from #6489FF to #4366D7 with light text', () => {
    const style = buildHeaderStyle('#4F79FF')
    expect(style.background).toBe('linear-gradient(135deg, #6489FF 0%, #4366D7 100%)')
    expect(style['--header-title-color']).toBe('#F8FBFF')
    expect(style['--header-shadow']).toBe('0 10px 24px rgba(8, 17, 32, 0.28)')
  })

  it('falls back to the default accent for an unreadable colour', () => {
    expect(buildHeaderStyle('not a colour')).toEqual(buildHeaderStyle('#4F79FF'))
  })

  it('uses dark text variables on a light accent', () => {
    const style = buildHeaderStyle('#FFEB3B')
    expect(style['--header-title-color']).toBe('#142033')
    expect(style['--header-body-color']).toBe('rgba(20, 32, 51, 0.86)')
    expect(style['--header-button-hover-border']).toBe('rgba(20, 32, 51, 0.26)')
  })

  it('applies the detail mixes', () => {
    const style = buildHeaderStyle('#00B894', { lightMix: 0.14, darkMix: 0.22 })
    const light = mixColors('#00B894', '#FFFFFF', 0.14)
    const dark = mixColors('#00B894', '#0B1220', 0.22)
    expect(style.background).toBe(`linear-gradient(135deg, ${light} 0%, ${dark} 100%)`)
  })
})

describe('compactHeaderStyle', () => {
  it.each(['#4F79FF', '#FFEB3B', 'not a colour'])('of %s keeps the gradient and title colour alone', (color) => {
    const full = buildHeaderStyle(color)
    expect(compactHeaderStyle(color)).toEqual({
      background: full.background,
      '--header-title-color': full['--header-title-color'],
    })
  })

  it('is one object per colour, however the colour is written', () => {
    expect(compactHeaderStyle('#abc')).toBe(compactHeaderStyle(' #AABBCC '))
    expect(compactHeaderStyle('#abc')).not.toBe(compactHeaderStyle('#ABD'))
  })
})

import { describe, expect, it } from 'vitest'
import { previewKind } from './previewKind'

describe('previewKind', () => {
  it.each([
    // office files are never previewed, whatever the media type
    ['text/plain', 'docx', 'unsupported'],
    ['application/vnd.openxmlformats-officedocument.wordprocessingml.document', '', 'unsupported'],
    ['application/msword', 'txt', 'unsupported'],
    ['application/vnd.ms-excel', '', 'unsupported'],
    ['application/vnd.ms-powerpoint', '', 'unsupported'],
    ['', 'PPTX', 'unsupported'],
    ['image/png', 'png', 'image'],
    ['IMAGE/SVG+XML', 'svg', 'image'],
    ['application/pdf', '', 'pdf'],
    ['application/octet-stream', 'pdf', 'pdf'],
    ['application/pdf; name=x', '', 'pdf'],
    ['text/csv', '', 'text'],
    ['application/json', '', 'text'],
    ['application/xml', '', 'text'],
    ['', 'yaml', 'text'],
    [null, 'md', 'text'],
    ['application/octet-stream', 'ts', 'text'],
    ['application/zip', 'zip', 'unsupported'],
    [undefined, undefined, 'unsupported'],
  ])('%s with extension %s previews as %s', (type, extension, kind) => {
    expect(previewKind(type, extension)).toBe(kind)
  })
})

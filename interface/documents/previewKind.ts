// Which in-page preview a document's content gets, from its media type and extension.

export type PreviewKind = 'image' | 'pdf' | 'text' | 'unsupported'

const OFFICE_EXTENSIONS = ['doc', 'docx', 'xls', 'xlsx', 'ppt', 'pptx']
const OFFICE_TYPE_MARKS = ['officedocument', 'msword', 'ms-excel', 'ms-powerpoint']
const TEXT_EXTENSIONS = ['txt', 'md', 'json', 'csv', 'log', 'xml', 'yaml', 'yml', 'html', 'css', 'js', 'ts']

/** First match wins: office files are never previewed, whatever their media type says. */
export function previewKind(mediaType: string | null | undefined, extension: string | null | undefined): PreviewKind {
  const t = (mediaType ?? '').split(';')[0].trim().toLowerCase()
  const x = (extension ?? '').toLowerCase()
  if (OFFICE_EXTENSIONS.includes(x) || OFFICE_TYPE_MARKS.some((mark) => t.includes(mark))) return 'unsupported'
  if (t.startsWith('image/')) return 'image'
  if (t === 'application/pdf' || x === 'pdf') return 'pdf'
  if (t.startsWith('text/') || t.includes('json') || t.includes('xml') || TEXT_EXTENSIONS.includes(x)) return 'text'
  return 'unsupported'
}

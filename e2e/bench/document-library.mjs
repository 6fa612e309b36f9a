// Document library in Chromium with 5,000 documents (personal and of 40 projects, in a category
// tree): from the list answer to the first painted frame of "/documents", and one keystroke of
// the search until the next frame. Targets: the table painted within 300 ms of the answer; a
// keystroke within one frame (16 ms). Prints figures.
// Run from e2e/: BUILD_DIR=<build tree> node bench/document-library.mjs [rounds]
import { registerAndSignIn, startStack } from '../browser/harness.mjs'
import { summary, timeAnswerToPaint, timeKeystrokes } from './figures.mjs'

const DOCUMENT_COUNT = 5000
const ROUNDS = Number(process.argv[2] ?? 5)
// A library that renders every row at once blocks the page for long: wait for it rather than fail.
const SLOW_PAGE_MS = 300_000
const PROJECT_COUNT = 40

const projects = Array.from({ length: PROJECT_COUNT }, (_, i) => ({
  id: `p${i}`,
  name: `项目 ${i} ${i % 3 === 0 ? '官网' : '平台迭代'}`,
  color: '#409EFF',
  status: 'active',
  created_at: '2024-04-01T00:00:00.000Z',
  updated_at: '2024-04-02T00:00:00.000Z',
}))
const personalTree = [
  { id: 'c1', name: '合同', level: 1, path_label: '合同', children: [{ id: 'c2', name: '采购', level: 2, path_label: '合同 / 采购', parent_id: 'c1' }] },
  { id: 'c3', name: '报告', level: 1, path_label: '报告' },
]
const documents = Array.from({ length: DOCUMENT_COUNT }, (_, i) => {
  const project = i % 3 === 0 ? projects[i % PROJECT_COUNT] : null
  return {
    id: `d${i}`,
    title: `文档 ${i} ${i % 7 === 0 ? '合同扫描件' : '周报'}`,
    file_name: `file-${i}.${i % 2 ? 'pdf' : 'docx'}`,
    file_type: 'application/pdf',
    file_extension: i % 2 ? 'pdf' : 'docx',
    file_size: 1024 * (i + 1),
    description: i % 4 === 0 ? `第 ${i} 份的说明，包含验收记录` : null,
    source_type: project ? 'project' : 'personal',
    project_id: project?.id ?? null,
    project_name: project?.name ?? null,
    category_id: project ? null : ['c1', 'c2', 'c3', null][i % 4],
    category_name: null,
    owner_name: ['李雷', '韩梅梅', '王芳'][i % 3],
    can_manage: i % 5 !== 0,
    storage_provider: 'local',
    storage_bucket: '',
    storage_path: `documents/${i}.bin`,
    created_at: '2024-04-01T00:00:00.000Z',
    updated_at: '2024-04-02T03:04:05.000Z',
  }
})

const stack = await startStack()
try {
  const page = await stack.newPage()
  await registerAndSignIn(page, stack)
  const api = `${stack.origin}/api/v1`
  const body = (data) => ({ status: 200, contentType: 'application/json', body: JSON.stringify({ data, message: 'ok', code: 0 }) })
  await page.route(new RegExp(`^${api}/documents$`), (route) => route.fulfill(body(documents)))
  await page.route(new RegExp(`^${api}/documents/categories(\\?.*)?$`), (route) =>
    route.fulfill(body(route.request().url().includes('projectId=') ? [] : personalTree)),
  )
  await page.route(new RegExp(`^${api}/projects$`), (route) => route.fulfill(body(projects)))

  // From the end of the list answer to the first frame that shows rows.
  page.setDefaultTimeout(SLOW_PAGE_MS)
  const paints = []
  for (let round = 0; round < ROUNDS; round += 1) {
    await page.goto(`${stack.origin}/todos`)
    await page.getByRole('heading', { name: '待办中心' }).waitFor()
    paints.push(
      await timeAnswerToPaint(page, {
        click: '.sidebar-entry[aria-label="文档中心"]',
        shown: '.document-table .doc-title',
        answer: '/documents$',
      }),
    )
  }
  summary(`library (${DOCUMENT_COUNT} documents): answer to first frame`, paints, 300)

  await page.locator('.el-loading-mask').waitFor({ state: 'detached' })
  const keystrokes = await timeKeystrokes(
    page,
    'input[placeholder="搜索标题、文件名、项目名、上传人"]',
    ['合', '合同', '合同 ', '', '周', '周报', '官网', '', '9', '99', ''],
    ROUNDS,
  )
  summary('library keystroke: until the next frame', keystrokes, 16)
  console.log(`rows in the table: ${await page.locator('.document-table .doc-title').count()} of ${DOCUMENT_COUNT} documents`)
} finally {
  await stack.stop()
}

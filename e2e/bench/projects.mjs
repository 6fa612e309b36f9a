// Projects in Chromium: a kanban of 2,000 tasks (from the board answer to the first painted frame,
// and from a drop to the frame that shows the card in its new column) and a list of 500 projects
// (opening it, one keystroke of the search). Targets: the kanban painted within 300 ms of the
// answer; a keystroke's work within one frame (16 ms). Prints figures.
// Run from e2e/: BUILD_DIR=<build tree> node bench/projects.mjs. With BEFORE=<directory of
// another copy of interface/> (say, the main branch's), the list figures of that copy are taken
// in turns with this one's and printed beside them: on a busy machine, runs taken one after
// the other differ more than the two interfaces do.
import { resolve } from 'node:path'
import { registerAndSignIn, startStack } from '../browser/harness.mjs'
import { summary, timeAnswerToPaint, timeKeystrokes } from './figures.mjs'

const TASK_COUNT = 2000
const PROJECT_COUNT = 500
const STATUSES = ['todo', 'in_progress', 'done']

const projects = Array.from({ length: PROJECT_COUNT }, (_, i) => ({
  id: `p${i}`,
  name: `项目 ${i} ${i % 9 === 0 ? '官网' : '平台迭代'}`,
  description: i % 2 === 0 ? `第 ${i} 个项目的说明，包含接口联调与交付验收` : null,
  color: ['#FF8800', '#7C3AED', '#409EFF', '#0EA5E9'][i % 4],
  status: i % 5 === 0 ? 'archived' : 'active',
  amount: 10000 + i,
  received_amount: i * 10,
  plan_start_date: '2024-05-01',
  plan_end_date: '2024-06-30',
  created_at: '2024-04-01T00:00:00.000Z',
  updated_at: '2024-04-02T00:00:00.000Z',
}))

const statuses = Array.from({ length: TASK_COUNT }, (_, i) => STATUSES[i % 3])
const task = (i) => ({
  id: `t${i}`,
  title: `任务 ${i}`,
  description: i % 2 === 0 ? `第 ${i} 项的说明` : '',
  status: statuses[i],
  priority: ['low', 'medium', 'high', 'urgent'][i % 4],
  due_date: new Date(Date.now() + ((i % 40) - 10) * 86_400_000).toISOString(),
  completed_at: null,
  created_at: '2024-04-01T00:00:00.000Z',
  updated_at: '2024-04-02T00:00:00.000Z',
  project_id: 'p0',
  project_name: projects[0].name,
  source_type: 'project',
  creator_name: '李雷',
  assignee_name: null,
})
function board() {
  const lists = { todo: [], in_progress: [], done: [] }
  for (let i = 0; i < TASK_COUNT; i += 1) lists[statuses[i]].push(task(i))
  return lists
}

async function openStack(interfaceDir) {
  const stack = await startStack({ interfaceDir })
  const page = await stack.newPage()
  await registerAndSignIn(page, stack)
  const api = `${stack.origin}/api/v1`
  const body = (data) => ({ status: 200, contentType: 'application/json', body: JSON.stringify({ data, message: 'ok', code: 0 }) })
  await page.route(new RegExp(`^${api}/projects(\\?.*)?$`), (route) => route.fulfill(body(projects)))
  await page.route(`${api}/projects/p0`, (route) => route.fulfill(body(projects[0])))
  await page.route(new RegExp(`^${api}/projects/p0/(members|payments)$`), (route) => route.fulfill(body([])))
  await page.route(new RegExp(`^${api}/tasks\\?projectId=p0$`), (route) => route.fulfill(body([])))
  await page.route(new RegExp(`^${api}/tasks/board\\?projectId=p0$`), (route) => route.fulfill(body(board())))
  await page.route(new RegExp(`^${api}/tasks/t(\\d+)$`), (route) => {
    const index = Number(/t(\d+)$/.exec(route.request().url())[1])
    statuses[index] = JSON.parse(route.request().postData()).status
    return route.fulfill(body(task(index)))
  })
  return { stack, page, figures: { opens: [], keystrokes: [], unchanged: [], framed: [] } }
}

// The keystrokes end on an empty search, so typing '' changes nothing: that figure is the wait
// for the next frame alone, which the first one includes.
const SEARCH = '.project-list__search input'
const TEXTS = ['官', '官网', '官网 ', '', '平', '平台', '平台迭代', '', '9', '99', '']
const LIST_ROUNDS = 5

/**
 * One round of the list figures: opening it from another page (route, fetch answered locally,
 * first render and layout; kept for the first three rounds), then the keystrokes.
 */
async function measureList({ stack, page, figures }, round) {
  await page.goto(`${stack.origin}/todos`)
  await page.getByRole('heading', { name: '待办中心' }).waitFor()
  const opened = await page.evaluate(async () => {
    const start = performance.now()
    document.querySelector('.sidebar-entry[aria-label="我的项目"]').click()
    while (!document.querySelector('.project-card')) await new Promise((resolve) => setTimeout(resolve, 0))
    await new Promise((resolve) => requestAnimationFrame(() => resolve()))
    return performance.now() - start
  })
  if (round < 3) figures.opens.push(opened)
  await timeKeystrokes(page, SEARCH, TEXTS, 1) // the page was just loaded: warm it up
  figures.keystrokes.push(...(await timeKeystrokes(page, SEARCH, TEXTS, 1)))
  figures.unchanged.push(...(await timeKeystrokes(page, SEARCH, [''], 4)))
  figures.framed.push(...(await timeKeystrokes(page, SEARCH, TEXTS, 1, { startOfFrame: true })))
}

function printList({ opens, keystrokes, unchanged, framed }, label) {
  summary(`${label}open /projects (${PROJECT_COUNT}): until first frame`, opens)
  summary(`${label}list keystroke: until the next frame`, keystrokes, 16)
  summary(`${label}list keystroke changing nothing: same`, unchanged)
  summary(`${label}list keystroke at a frame start: until painted`, framed, 16)
}

const current = await openStack()
let reference = null
try {
  if (process.env.BEFORE) reference = await openStack(resolve(process.env.BEFORE))
  const { stack, page } = current
  for (let round = 0; round < LIST_ROUNDS; round += 1) {
    await measureList(current, round)
    if (reference) await measureList(reference, round)
  }
  printList(current.figures, '')
  if (reference) printList(reference.figures, 'BEFORE ')

  // Kanban: from the end of the board answer to the first frame that shows the cards.
  const paints = []
  for (let round = 0; round < 8; round += 1) {
    await page.goto(`${stack.origin}/projects`)
    await page.locator('.project-card').first().waitFor()
    paints.push(
      await timeAnswerToPaint(page, {
        click: '.project-card',
        shown: '.todo-column__content .task-card',
        answer: '/tasks/board',
      }),
    )
  }
  summary(`kanban (${TASK_COUNT} tasks): answer to first frame`, paints, 300)

  // One drag: from the release to the frame in which "进行中" counts the card (the board has
  // reloaded; the card itself may sit beyond the column's first page).
  const drops = []
  for (let round = 0; round < 6; round += 1) {
    await page.goto(`${stack.origin}/projects/p0`)
    const source = page.locator('.todo-column__content[data-drop-status="todo"] .task-card').first()
    await source.waitFor()
    // A press during the loading mask's fade-out lands on the mask, and the drop never comes.
    await page.locator('.project-board__columns > .el-loading-mask').waitFor({ state: 'detached' })
    const from = await source.boundingBox()
    const to = await page.locator('.todo-column__content[data-drop-status="in_progress"]').boundingBox()
    await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2)
    await page.mouse.down()
    await page.mouse.move(from.x + from.width / 2 + 10, from.y + 10, { steps: 3 })
    await page.mouse.move(to.x + to.width / 2, to.y + 100, { steps: 8 })
    await page.evaluate(() => {
      const title = () => document.querySelectorAll('.todo-column__title')[1].textContent
      const before = title()
      window.__dropTimer = new Promise((resolve) => {
        window.addEventListener(
          'pointerup',
          async () => {
            const start = performance.now()
            while (title() === before) await new Promise((next) => setTimeout(next, 0))
            await new Promise((next) => requestAnimationFrame(() => next()))
            resolve(performance.now() - start)
          },
          { capture: true, once: true },
        )
      })
    })
    await page.mouse.up()
    drops.push(await page.evaluate(() => window.__dropTimer))
  }
  summary('kanban drop: status change until shown again', drops)
} finally {
  await current.stack.stop()
  await reference?.stack.stop()
}

// The document center in the browser edition: a two-level category tree, uploads with their
// progress, filters, previews, an edited title, a byte-exact download and a delete; then the
// storage settings from the user menu.
import { after, before, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { repoRoot } from '../lib/process.mjs'
import { registerAndSignIn, startStack, stop, waitFor } from './harness.mjs'

after(stop)

const TEXT_FILE = {
  name: '交付说明.txt',
  mimeType: 'text/plain',
  buffer: Buffer.from('第一阶段交付清单\nline two: 合同已签署\n'.repeat(2000), 'utf8'),
}
const PNG_FILE = { name: 'logo.png', mimeType: 'image/png', buffer: readFileSync(join(repoRoot, 'icons', 'tarnwell.png')) }

async function toast(page, text) {
  await page.locator('.el-message', { hasText: text }).last().waitFor()
}

const dialog = (page, title) => page.locator('.el-dialog', { has: page.locator('.el-dialog__title', { hasText: title }) })
const row = (page, title) => page.locator('.document-table .el-table__body-wrapper tr', { hasText: title })
const listedTitles = (page) => page.locator('.document-table .el-table__body-wrapper .doc-title').allTextContents()

/**
 * Opens the cascader in `scope`, walks the path and checks its last node (any level may be
 * chosen), then closes the menu with a click on `outside` (Escape would close the dialog too).
 */
async function chooseCategory(page, scope, path, outside) {
  await scope.locator('.el-cascader').click()
  const dropdown = page.locator('.el-cascader__dropdown:visible')
  for (const [level, name] of path.entries()) {
    const node = dropdown.locator('.el-cascader-menu').nth(level).locator('.el-cascader-node', { hasText: name })
    if (level < path.length - 1) await node.click()
    else await node.locator('.el-radio').click()
  }
  await outside.click()
  await dropdown.waitFor({ state: 'hidden' })
}

/** Collects the percentages the upload progress bar shows while it exists. */
async function watchProgress(page) {
  await page.evaluate(() => {
    window.__seenProgress = []
    new MutationObserver(() => {
      const text = document.querySelector('[data-testid="upload-progress"] .el-progress__text')?.textContent?.trim()
      if (text && window.__seenProgress.at(-1) !== text) window.__seenProgress.push(text)
    }).observe(document.body, { subtree: true, childList: true, characterData: true })
  })
}

async function upload(page, { file, category, title }) {
  await page.getByRole('button', { name: '上传文档' }).click()
  const create = dialog(page, '上传文档')
  await create.waitFor()
  await chooseCategory(page, create, category, create.locator('.section-caption strong'))
  const chooser = page.waitForEvent('filechooser')
  await create.getByRole('button', { name: '选择文件' }).click()
  await (await chooser).setFiles(file)
  await create.getByText(file.name).waitFor()
  if (title) await create.getByPlaceholder('请输入文档标题').fill(title)
  await watchProgress(page)
  await create.getByRole('button', { name: '上传', exact: true }).click()
  await toast(page, '文档上传成功')
  await create.waitFor({ state: 'hidden' })
  return page.evaluate(() => window.__seenProgress)
}

describe('document center', () => {
  let stack
  let page
  const storagePuts = []

  before(async () => {
    stack = await startStack()
    page = await stack.newPage()
    await registerAndSignIn(page, stack)
    page.on('request', (request) => {
      if (request.method() === 'PUT' && new URL(request.url()).pathname === '/api/v1/auth/me/storage') {
        storagePuts.push(JSON.parse(request.postData()))
      }
    })
    await page.goto(`${stack.origin}/documents`)
    await page.getByRole('heading', { name: '文档中心' }).waitFor()
  })

  test('a two-level category tree is built in the category manager', async () => {
    await page.getByRole('button', { name: '分类管理' }).click()
    const manager = dialog(page, '分类管理')
    await manager.getByText('还没有文档分类，先建立一级分类').waitFor()
    await manager.getByPlaceholder('请输入分类名称').fill('合同')
    await manager.getByRole('button', { name: '保存分类' }).click()
    await toast(page, '分类已创建')
    await manager.getByText('编辑分类').waitFor()

    await manager.getByRole('button', { name: '新建子分类' }).click()
    await manager.getByText('为当前选中的分类创建下一级子分类。').waitFor()
    await manager.getByPlaceholder('请输入分类名称').fill('2026年')
    await manager.getByRole('button', { name: '保存分类' }).click()
    await waitFor(async () => (await manager.locator('.el-tree-node').count()) === 2, { what: 'two nodes in the tree' })
    const child = manager.locator('.tree-node', { has: page.locator('strong', { hasText: '2026年' }) })
    assert.match(await child.locator('.hint').textContent(), /合同.*2026年/)
    await manager.getByRole('button', { name: '关闭', exact: true }).click()
    await manager.waitFor({ state: 'hidden' })
  })

  test('a text file and a PNG are uploaded with their progress and listed with their categories', async () => {
    const textProgress = await upload(page, { file: TEXT_FILE, category: ['合同', '2026年'] })
    assert.ok(textProgress.length > 0, 'the progress bar was shown')
    assert.ok(textProgress.every((text) => /^\d+%$/.test(text)), textProgress.join(','))
    await upload(page, { file: PNG_FILE, category: ['合同'], title: '项目标志' })

    await waitFor(async () => (await listedTitles(page)).length === 2, { what: 'two listed documents' })
    assert.deepEqual((await listedTitles(page)).sort(), ['交付说明', '项目标志'].sort())
    assert.match(await row(page, '交付说明').locator('.el-tag').last().textContent(), /合同.*2026年/)
    await page.getByText(`当前显示 2 份文档`).waitFor()
  })

  test('a parent category shows its sub-categories, a sub-category only its own, the keyword narrows', async () => {
    const filter = page.locator('.filters')
    const heading = page.getByRole('heading', { name: '文档中心' })
    await chooseCategory(page, filter, ['合同', '2026年'], heading)
    await waitFor(async () => (await listedTitles(page)).join() === '交付说明', { what: 'sub-category filter' })
    await chooseCategory(page, filter, ['合同'], heading)
    await waitFor(async () => (await listedTitles(page)).length === 2, { what: 'parent category filter' })

    await page.getByPlaceholder('搜索标题、文件名、项目名、上传人').fill('logo.png')
    await waitFor(async () => (await listedTitles(page)).join() === '项目标志', { what: 'keyword filter' })
    await page.getByPlaceholder('搜索标题、文件名、项目名、上传人').fill('没有这个文档')
    await page.getByText('当前筛选下暂无文档').waitFor()
    await page.getByPlaceholder('搜索标题、文件名、项目名、上传人').fill('')
    await waitFor(async () => (await listedTitles(page)).length === 2, { what: 'whole list again' })
  })

  test('the text is previewed as text and the PNG as a decoded image', async () => {
    await row(page, '交付说明').getByRole('button', { name: '预览', exact: true }).click()
    const textPreview = dialog(page, '预览：交付说明.txt')
    await textPreview.locator('pre.preview-text').waitFor()
    assert.equal(await textPreview.locator('pre.preview-text').textContent(), TEXT_FILE.buffer.toString('utf8'))
    await textPreview.getByRole('button', { name: '关闭', exact: true }).click()
    await textPreview.waitFor({ state: 'hidden' })

    await row(page, '项目标志').getByRole('button', { name: '预览', exact: true }).click()
    const image = dialog(page, '预览：logo.png').getByRole('img', { name: 'logo.png' })
    await waitFor(() => image.evaluate((img) => img.complete && img.naturalWidth > 0), { what: 'decoded preview image' })
    await dialog(page, '预览：logo.png').getByRole('button', { name: '关闭', exact: true }).click()
  })

  test('the title is edited in the detail dialog and the list follows without a reload', async () => {
    await row(page, '交付说明').getByRole('button', { name: '查看', exact: true }).click()
    const detail = dialog(page, '文档详情')
    await detail.getByRole('heading', { name: '交付说明.txt' }).waitFor()
    const title = detail.locator('.el-form-item', { hasText: '文档标题' }).locator('input')
    await title.fill('  交付说明 v2  ')
    await detail.getByRole('button', { name: '保存', exact: true }).click()
    await toast(page, '文档已更新')
    await detail.waitFor({ state: 'hidden' })
    await waitFor(async () => (await listedTitles(page)).includes('交付说明 v2'), { what: 'edited title listed' })
  })

  test('both documents download with the bytes that were uploaded', async () => {
    for (const [title, file] of [['交付说明 v2', TEXT_FILE], ['项目标志', PNG_FILE]]) {
      const download = page.waitForEvent('download')
      await row(page, title).getByRole('button', { name: '下载', exact: true }).click()
      const saved = await download
      assert.equal(saved.suggestedFilename(), file.name)
      assert.ok(readFileSync(await saved.path()).equals(file.buffer), `${file.name} bytes`)
    }
  })

  test('a confirmed delete removes the document from the list', async () => {
    await row(page, '项目标志').getByRole('button', { name: '删除', exact: true }).click()
    const confirm = page.locator('.el-message-box', { hasText: '确定删除文档“项目标志”吗？' })
    await confirm.getByRole('button', { name: '确定', exact: true }).click()
    await toast(page, '文档已删除')
    await waitFor(async () => (await listedTitles(page)).join() === '交付说明 v2', { what: 'one document left' })
    const answer = await page.evaluate(async () => {
      const response = await fetch(`${location.origin}/api/v1/documents`, {
        headers: { Authorization: `Bearer ${localStorage.getItem('accessToken')}` },
      })
      return response.json()
    })
    assert.equal(JSON.stringify(answer).includes('项目标志'), false)
  })

  test('storage settings: incomplete Aliyun settings warn and send nothing, Tencent ones come back with the secret masked', async () => {
    const openStorage = async () => {
      await page.locator('.user-menu-trigger').click()
      await page.locator('.el-dropdown-menu__item', { hasText: '存储设置' }).click()
      const storage = dialog(page, '存储设置')
      await storage.getByText('已登记文档').waitFor()
      await waitFor(async () => (await storage.locator('.el-loading-mask:visible').count()) === 0, { what: 'settings loaded' })
      return storage
    }
    let storage = await openStorage()
    await storage.getByTestId('storage-status').getByText('未启用个人存储').waitFor()
    await storage.getByText('1 份', { exact: true }).waitFor()

    await storage.getByText('阿里云 OSS', { exact: true }).click()
    await storage.getByTestId('storage-status').getByText('阿里云 OSS 待完善').waitFor()
    await storage.getByPlaceholder('请输入阿里云 AccessKeyId').fill('LTAI-test-id')
    await storage.getByPlaceholder('请输入阿里云 AccessKeySecret').fill('aliyun-secret-value-1234')
    await storage.getByPlaceholder('例如 your-bucket').fill('team-bucket')
    await storage.getByPlaceholder('例如 cn-shanghai').fill('cn-shanghai')
    await storage.getByRole('button', { name: '保存', exact: true }).click()
    await toast(page, '请完整填写阿里云 OSS 的 AccessKeyId、AccessKeySecret、存储桶、地域和 Endpoint')
    assert.equal(storagePuts.length, 0)

    const secretKey = 'tencent-secret-key-ABCD9876'
    await storage.getByText('腾讯云 COS', { exact: true }).click()
    await storage.getByPlaceholder('请输入腾讯云 SecretId').fill('AKID-test-id')
    await storage.getByPlaceholder('请输入腾讯云 SecretKey').fill(secretKey)
    await storage.getByPlaceholder('例如 bucket-1250000000').fill('bucket-1250000000')
    await storage.getByPlaceholder('例如 ap-shanghai').fill('ap-shanghai')
    await storage.getByRole('button', { name: '保存', exact: true }).click()
    await toast(page, '个人存储配置已更新')
    await storage.waitFor({ state: 'hidden' })
    assert.equal(storagePuts.length, 1)
    assert.equal(storagePuts[0].provider, 'tencent_cos')
    assert.equal(storagePuts[0].tencentCos.secretKey, secretKey)

    storage = await openStorage()
    await storage.getByTestId('storage-status').getByText('已启用腾讯云 COS').waitFor()
    const shown = await storage.getByPlaceholder('请输入腾讯云 SecretKey').inputValue()
    assert.notEqual(shown, secretKey)
    assert.ok(!shown.includes(secretKey.slice(0, 8)), `masked secret: ${shown}`)
    assert.equal(await storage.getByPlaceholder('请输入腾讯云 SecretId').inputValue(), 'AKID-test-id')
    await storage.getByRole('button', { name: '取消', exact: true }).click()
  })
})

// Documents in the desktop host: a download from the document detail lands in the user's
// download folder (as the XDG user-dirs file names it) with the uploaded bytes, a second one
// beside it under a numbered name, and a PDF preview paints its frame.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { describe, test } from 'node:test'

import { newAccount, registerAccount } from '../lib/accounts.mjs'
import { decodePng } from '../lib/png.mjs'
import { ORIGIN, waitFor } from './harness.mjs'
import { SERVICE_ORIGIN, signIn, useDesktopStack } from './stack.mjs'

const DOWNLOAD_FOLDER = '收到的文件'

// Every byte value, so that any re-encoding on the way shows.
const BINARY = { name: '数据包.bin', type: 'application/octet-stream', bytes: Buffer.from(Array.from({ length: 4096 }, (_, i) => (i * 7) % 256)) }

/** A one-page PDF with a coloured band and a line of text, its cross-reference table computed. */
function onePagePdf() {
  const content = '0.1 0.4 0.8 rg 60 640 480 120 re f 0.8 0.2 0.1 rg 60 420 200 160 re f BT 0 0 0 rg /F1 36 Tf 60 340 Td (Tarnwell PDF preview) Tj ET'
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>',
    `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
  ]
  let text = '%PDF-1.4\n'
  const offsets = objects.map((body, index) => {
    const offset = text.length
    text += `${index + 1} 0 obj\n${body}\nendobj\n`
    return offset
  })
  const xref = text.length
  text += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`
  text += offsets.map((offset) => `${String(offset).padStart(10, '0')} 00000 n \n`).join('')
  text += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`
  return Buffer.from(text, 'latin1')
}
const PDF = { name: '方案.pdf', type: 'application/pdf', bytes: onePagePdf() }

// The page's blue band, as the viewer paints it (rgb 26, 102, 204), give or take smoothing.
const BAND = [26, 102, 204]
const MIN_BAND_PIXELS = 1000

function bandPixels(png) {
  const { channels, pixels } = decodePng(png)
  let count = 0
  for (let at = 0; at < pixels.length; at += channels) {
    if (BAND.every((value, i) => Math.abs(pixels[at + i] - value) <= 12)) count += 1
  }
  return count
}

const uploadScript = `
  const [origin, name, type, base64, done] = arguments
  const form = new FormData()
  form.append('title', name.replace(/\\.[^.]+$/, ''))
  form.append('file', new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name, { type }))
  fetch(origin + '/api/v1/documents/upload', {
    method: 'POST',
    headers: { Authorization: 'Bearer ' + localStorage.getItem('accessToken') },
    body: form,
  }).then((response) => done(response.status), (error) => done(String(error)))`

const rowAction = (title, action) =>
  `//tr[.//button[normalize-space()="${title}"]]//button[normalize-space()="${action}"]`
const dialogButton = (title, text) =>
  `//div[contains(@class,"el-dialog")][.//*[contains(@class,"el-dialog__title") and normalize-space()="${title}"]]//button[normalize-space()="${text}"]`

describe('documents in the desktop host', () => {
  let downloads
  const stack = useDesktopStack(
    {},
    {
      prepareHome(home) {
        downloads = join(home, DOWNLOAD_FOLDER)
        mkdirSync(downloads)
        mkdirSync(join(home, '.config'), { recursive: true })
        writeFileSync(join(home, '.config', 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="$HOME/${DOWNLOAD_FOLDER}"\n`)
      },
    },
  )
  const account = newAccount('docs')

  const savedBytes = (name) => (existsSync(join(downloads, name)) ? readFileSync(join(downloads, name)) : null)

  test('a download from the document detail lands in the download folder with the uploaded bytes', async () => {
    const { desktop } = stack
    await registerAccount(SERVICE_ORIGIN, account)
    await signIn(desktop, account)
    for (const file of [BINARY, PDF]) {
      const status = await desktop.executeAsyncScript(uploadScript, [SERVICE_ORIGIN, file.name, file.type, file.bytes.toString('base64')])
      assert.equal(status, 201, `upload of ${file.name}`)
    }
    await desktop.navigate(`${ORIGIN}/documents`)
    await desktop.click(rowAction('数据包', '查看'))
    await desktop.click(dialogButton('文档详情', '下载'))
    await waitFor(() => savedBytes(BINARY.name)?.equals(BINARY.bytes), { timeout: 30000, what: `${BINARY.name} in the download folder` })

    await desktop.click(dialogButton('文档详情', '下载'))
    await waitFor(() => savedBytes('数据包 (1).bin')?.equals(BINARY.bytes), { timeout: 30000, what: 'a numbered second copy' })
    assert.ok(savedBytes(BINARY.name).equals(BINARY.bytes), 'the first copy is left as it was')
    await desktop.click(dialogButton('文档详情', '关闭'))
  })

  test('a PDF preview paints the page in its frame, not just the viewer around it', async () => {
    const { desktop } = stack
    await desktop.click(rowAction('方案', '预览'))
    const frame = await desktop.element('//iframe[@title="PDF 预览"]', { timeout: 30000 })
    const rect = await desktop.session('GET', `/element/${frame}/rect`)
    const region = `${Math.floor(rect.width)}x${Math.floor(rect.height)}+${Math.ceil(rect.x)}+${Math.ceil(rect.y)}`
    const shoot = () => execFileSync('import', ['-window', desktop.mainWindow(), '-crop', region, 'png24:-'], { env: desktop.env })
    const painted = () => bandPixels(shoot())
    let seen = 0
    await waitFor(() => (seen = painted()) >= MIN_BAND_PIXELS, { timeout: 30000, what: 'the PDF page painted' }).catch((error) => {
      throw new Error(`${error.message} (${seen} band pixels; download folder: ${readdirSync(downloads).join(', ')})`)
    })
    await desktop.click(dialogButton('预览：方案.pdf', '关闭'))
  })
})

// The start page in the desktop host: the lobby scene with its picture from the embedded
// assets (served as WebP), and the report with its charts drawn by the host's web view.
import assert from 'node:assert/strict'
import { describe, test } from 'node:test'

import { newAccount, registerAccount } from '../lib/accounts.mjs'
import { distinctColours } from '../lib/png.mjs'
import { ORIGIN, waitFor } from './harness.mjs'
import { SERVICE_ORIGIN, signIn, useDesktopStack } from './stack.mjs'

// A blank or single-coloured view has a handful of colours; a drawn scene has thousands.
const MIN_COLOURS = 200

async function elementColours(desktop, xpath) {
  const id = await desktop.element(xpath)
  const shot = await desktop.session('GET', `/element/${id}/screenshot`)
  return distinctColours(Buffer.from(shot, 'base64'))
}

const pictureAnswer = `
  const done = arguments[arguments.length - 1]
  const url = getComputedStyle(document.querySelector('.lobby-scene')).backgroundImage.match(/url\\("?([^")]+)"?\\)/)[1]
  fetch(url).then(async (response) => done({
    url: new URL(url, location.href).href,
    status: response.status,
    type: response.headers.get('content-type'),
    size: (await response.arrayBuffer()).byteLength,
  }), (error) => done(String(error)))`

const chartsDrawn = `return [...document.querySelectorAll('[data-chart] canvas')].map((canvas) => {
  const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height)
  for (let i = 3; i < data.length; i += 4) if (data[i] !== 0) return true
  return false
})`

describe('dashboard in the desktop host', () => {
  const stack = useDesktopStack()
  const account = newAccount('lobby')

  test('the lobby shows its scene, with the picture served from the embedded assets as WebP', async () => {
    const { desktop } = stack
    await registerAccount(SERVICE_ORIGIN, account)
    await signIn(desktop, account)
    await desktop.element(`//h1[normalize-space()="${account.nickname} 的指挥大厅"]`)
    const picture = await desktop.executeAsyncScript(pictureAnswer)
    assert.match(picture.url, new RegExp(`^${ORIGIN}/assets/dashboard-lobby-[\\w-]+\\.webp$`))
    assert.deepEqual([picture.status, picture.type], [200, 'image/webp'])
    assert.ok(picture.size > 10_000 && picture.size < 150_000, `picture of ${picture.size} bytes`)
    await waitFor(async () => (await elementColours(desktop, '//section[contains(@class,"lobby-scene")]')) >= MIN_COLOURS, {
      what: 'the lobby scene to be painted',
    })
  })

  test('the report draws its three charts', async () => {
    const { desktop } = stack
    await desktop.click('//button[@role="tab" and normalize-space()="数据战报"]')
    await desktop.element(`//h1[normalize-space()="${account.nickname} 的数据战报"]`)
    await waitFor(async () => {
      const drawn = await desktop.executeScript(chartsDrawn)
      return drawn.length === 3 && drawn.every(Boolean)
    }, { what: 'three drawn charts' })
    await waitFor(async () => (await elementColours(desktop, '//div[contains(@class,"report-view")]')) >= MIN_COLOURS, {
      what: 'the report to be painted',
    })
  })
})

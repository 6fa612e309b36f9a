// The command bridge from a page inside the real host: version, start with the system,
// the reminder popup window, events between windows, and refused commands.
import assert from 'node:assert/strict'
import { existsSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { after, before, describe, test } from 'node:test'

import { inPage, invokeInPage } from './bridge_page.mjs'
import { start, tarnwellBinary, waitFor } from './harness.mjs'

const POPUP = 'task-reminder-popup'
const popupOptions = {
  label: POPUP,
  url: '/',
  title: '待办提醒',
  width: 420,
  height: 266,
  x: 1164,
  y: 718,
  visible: false,
  resizable: false,
  minimizable: false,
  maximizable: false,
  closable: false,
  decorations: false,
  transparent: true,
  alwaysOnTop: true,
  skipTaskbar: true,
  focus: false,
  shadow: true,
  preventOverflow: true,
}

describe('bridge commands inside the host', () => {
  let desktop
  before(async () => {
    desktop = await start()
  })
  after(async () => {
    await desktop?.stop()
  })

  test('the page is marked as the desktop main window', async () => {
    assert.deepEqual(await desktop.executeScript('return [window.__TARNWELL_DESKTOP__, window.__TARNWELL_WINDOW_LABEL__]'), [
      true,
      'main',
    ])
  })

  test('answers the running version', async () => {
    assert.equal(await invokeInPage(desktop, 'plugin:app|version'), '0.1.8')
  })

  test('start with the system writes and removes the autostart entry', async () => {
    const entry = join(desktop.home, '.config', 'autostart', 'tarnwell.desktop')
    assert.equal(await invokeInPage(desktop, 'plugin:autostart|is_enabled'), false)
    await invokeInPage(desktop, 'plugin:autostart|enable')
    assert.equal(await invokeInPage(desktop, 'plugin:autostart|is_enabled'), true)
    const text = readFileSync(entry, 'utf8')
    assert.match(text, /^\[Desktop Entry\]\n/)
    // The program itself, with no extra arguments.
    const exec = text.split('\n').find((line) => line.startsWith('Exec='))
    assert.equal(exec, `Exec="${tarnwellBinary()}"`)
    await invokeInPage(desktop, 'plugin:autostart|disable')
    assert.equal(existsSync(entry), false)
    assert.equal(await invokeInPage(desktop, 'plugin:autostart|is_enabled'), false)
  })

  test('commands outside the grant are refused', async () => {
    for (const [cmd, args] of [
      ['plugin:window|set_always_on_top', { label: 'main', value: true }],
      ['plugin:window|set_focus', { label: 'main' }],
      ['plugin:window|close', { label: 'main' }],
      ['plugin:shell|open', { path: 'https://example.com' }],
    ]) {
      await assert.rejects(invokeInPage(desktop, cmd, args), /not allowed/, cmd)
    }
  })

  test('creates the reminder popup hidden and reports it created', async () => {
    const outcome = await inPage(
      desktop,
      `const [options] = args
       const target = { kind: 'AnyLabel', label: options.label }
       await probe.listen('tarnwell://created', target)
       await probe.listen('tarnwell://error', target)
       await probe.invoke('plugin:webview|create_webview_window', { options })
       const windows = await probe.invoke('plugin:window|get_all_windows')
       return { windows, events: probe.events.map((e) => e.event) }`,
      [popupOptions],
    )
    assert.deepEqual(outcome.windows, ['main', POPUP])
    assert.deepEqual(outcome.events, ['tarnwell://created'])
    // Created hidden: nothing of it is on the screen.
    assert.deepEqual(desktop.findWindows('--onlyvisible', '--name', '^待办提醒$'), [])

    await assert.rejects(
      invokeInPage(desktop, 'plugin:webview|create_webview_window', { options: popupOptions }),
      /already exists/,
    )
  })

  test('sizes, places, shows and hides the popup in logical pixels', async () => {
    const monitor = await invokeInPage(desktop, 'plugin:window|current_monitor')
    assert.equal(monitor.scaleFactor, 1)
    assert.deepEqual(monitor.size, { width: 1600, height: 1000 })
    assert.ok(monitor.workArea.size.height <= 1000)
    assert.deepEqual(await invokeInPage(desktop, 'plugin:window|primary_monitor'), monitor)

    await invokeInPage(desktop, 'plugin:window|set_size', { label: POPUP, value: { Logical: { width: 420, height: 426 } } })
    await invokeInPage(desktop, 'plugin:window|set_position', { label: POPUP, value: { Logical: { x: 1000, y: 300 } } })
    await invokeInPage(desktop, 'plugin:window|show', { label: POPUP })
    const popup = desktop.findWindows('--name', '^待办提醒$')[0]
    await waitFor(() => desktop.isViewable(popup), { what: 'the popup to show' })
    await waitFor(() => /Position: 1000,300/.test(desktop.xdotool('getwindowgeometry', popup)), { what: 'the popup position' })
    assert.match(desktop.xdotool('getwindowgeometry', popup), /Geometry: 420x426/)

    await invokeInPage(desktop, 'plugin:window|hide', { label: POPUP })
    await waitFor(() => !desktop.isViewable(popup), { what: 'the popup to hide' })
    await invokeInPage(desktop, 'plugin:window|show', { label: POPUP })
    await waitFor(() => desktop.isViewable(popup), { what: 'the popup to show again' })
  })

  test('an event emitted to the popup reaches the popup page, and in main only a listener for that label', async () => {
    const mainHandle = await desktop.session('GET', '/window')
    const popupHandle = (await desktop.session('GET', '/window/handles')).find((handle) => handle !== mainHandle)
    const inWindow = async (handle, body, args) => {
      await desktop.session('POST', '/window', { handle })
      return inPage(desktop, body, args)
    }
    const sync = 'task-reminder:popup-sync'
    const payload = [{ reminderKey: 'task-1:day', title: '写周报' }]

    assert.equal(await inWindow(popupHandle, 'return window.__TARNWELL_WINDOW_LABEL__'), POPUP)
    await inWindow(popupHandle, `probe.events.length = 0; await probe.listen('${sync}', { kind: 'Any' })`)
    await inWindow(
      mainHandle,
      `probe.events.length = 0
       await probe.listen('${sync}', { kind: 'AnyLabel', label: '${POPUP}' })
       await probe.listen('${sync}', { kind: 'Any' })
       await probe.invoke('plugin:event|emit_to', { target: { kind: 'AnyLabel', label: '${POPUP}' }, event: '${sync}', payload: args[0] })`,
      [payload],
    )

    const inPopup = await waitFor(() => inWindow(popupHandle, 'return probe.events.length ? probe.events : null'), {
      what: 'the event in the popup',
    })
    assert.equal(inPopup.length, 1)
    assert.equal(inPopup[0].event, sync)
    assert.deepEqual(inPopup[0].payload, payload)
    const inMain = await inWindow(mainHandle, 'return probe.events')
    assert.equal(inMain.length, 1, 'only the listener for the popup label')
    assert.deepEqual(inMain[0].payload, payload)
  })

  test('the popup page runs the interface in popup mode and holds the same grant', async () => {
    const mainHandle = await desktop.session('GET', '/window')
    const popupHandle = (await desktop.session('GET', '/window/handles')).find((handle) => handle !== mainHandle)
    await desktop.session('POST', '/window', { handle: popupHandle })
    try {
      // The interface itself reads the injected label and renders the popup mode.
      await waitFor(() => desktop.executeScript("return document.documentElement.classList.contains('task-reminder-popup-mode')"), {
        what: 'the interface in popup mode',
      })
      assert.equal(await invokeInPage(desktop, 'plugin:app|version'), '0.1.8')
      assert.deepEqual(await invokeInPage(desktop, 'plugin:window|get_all_windows'), ['main', POPUP])
      await assert.rejects(invokeInPage(desktop, 'plugin:window|set_focus', { label: POPUP }), /not allowed/)
    } finally {
      await desktop.session('POST', '/window', { handle: mainHandle })
    }
  })
})

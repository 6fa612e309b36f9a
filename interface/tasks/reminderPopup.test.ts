import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import {
  ITEM_LIFETIME_MS,
  POPUP_ITEMS_KEY,
  loadReminderItems,
  popupHeight,
  popupPosition,
  pushReminderItem,
  sanitizeReminderItems,
  type ReminderItem,
} from '@/tasks/reminderPopup'

const NOW = 1_800_000_000_000

function item(key: string, createdAt: number, title = '任务'): ReminderItem {
  return { reminderKey: key, stageTitle: '', title, sourceLabel: '', dueDateText: '', remainingText: '', createdAt }
}

describe('popup geometry', () => {
  it.each([
    [0, 240],
    [1, 266],
    [2, 426],
    [3, 586],
    [4, 700],
    [5, 700],
  ])('%i items give a %i px high window', (count, height) => {
    expect(popupHeight(count)).toBe(height)
  })

  it('sits in the bottom-right corner of the work area in logical pixels', () => {
    const monitor = {
      name: 'm',
      scaleFactor: 1.5,
      position: { x: 0, y: 0 },
      size: { width: 1920, height: 1080 },
      workArea: { position: { x: 0, y: 0 }, size: { width: 1920, height: 1032 } },
    }
    expect(popupPosition(monitor, 266)).toEqual({ x: 844, y: 406 })
    const tiny = { ...monitor, scaleFactor: 1, workArea: { position: { x: 100, y: 50 }, size: { width: 300, height: 200 } } }
    expect(popupPosition(tiny, 700)).toEqual({ x: 116, y: 66 })
    expect(popupPosition(null, 266)).toEqual({ x: 24, y: 24 })
  })
})

describe('popup item store', () => {
  beforeEach(() => localStorage.clear())
  afterEach(() => vi.restoreAllMocks())

  it('drops incomplete and expired items, keeps the later of one key, oldest first', () => {
    const list = [
      item('b', NOW - 10),
      item('a', NOW - 20, '旧'),
      item('a', NOW - 5, '新'),
      item('old', NOW - ITEM_LIFETIME_MS - 1),
      item('edge', NOW - ITEM_LIFETIME_MS),
      { ...item('x', NOW), title: '' },
      null,
    ]
    const kept = sanitizeReminderItems(list, NOW)
    expect(kept.map((i) => [i.reminderKey, i.title])).toEqual([
      ['edge', '任务'],
      ['b', '任务'],
      ['a', '新'],
    ])
  })

  it('writes a cleaned list back on load and reads broken text as empty', () => {
    localStorage.setItem(POPUP_ITEMS_KEY, JSON.stringify([item('a', Date.now()), item('old', 1)]))
    expect(loadReminderItems().map((i) => i.reminderKey)).toEqual(['a'])
    expect(JSON.parse(localStorage.getItem(POPUP_ITEMS_KEY)!)).toHaveLength(1)
    vi.spyOn(console, 'error').mockImplementation(() => {})
    localStorage.setItem(POPUP_ITEMS_KEY, '[oops')
    expect(loadReminderItems()).toEqual([])
  })

  it('skips the popup outside the desktop shell', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    expect(await pushReminderItem(item('a', Date.now()))).toBe(false)
    expect(localStorage.getItem(POPUP_ITEMS_KEY)).toBeNull()
  })
})

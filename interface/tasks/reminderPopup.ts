// The reminder popup: its item list in local storage (shared by the main window, which adds
// and clears items, and the popup window, which dismisses them) and the popup window itself,
// created once through the desktop host, then resized, placed and shown or hidden to match
// the list.
import {
  createWebviewWindow,
  currentMonitor,
  emitTo,
  getAllWindows,
  hideWindow,
  isDesktop,
  primaryMonitor,
  setWindowPosition,
  setWindowSize,
  showWindow,
  type LogicalPosition,
  type Monitor,
} from '@/core/bridge'

export interface ReminderItem {
  reminderKey: string
  stageTitle: string
  title: string
  sourceLabel: string
  dueDateText: string
  remainingText: string
  createdAt: number
}

export const POPUP_WINDOW_LABEL = 'task-reminder-popup'
export const POPUP_WINDOW_TITLE = '待办提醒'
export const POPUP_SYNC_EVENT = 'task-reminder:popup-sync'
export const POPUP_ITEMS_KEY = 'task-reminder-popup-items'
export const POPUP_WIDTH = 420
const MIN_HEIGHT = 240
const MAX_HEIGHT = 700
const HEADER_ALLOWANCE = 86
const ITEM_HEIGHT = 148
const ITEM_GAP = 12
const PANEL_MARGIN = 32
const MAX_COUNTED_ITEMS = 4
const EDGE_MARGIN = 16
const FALLBACK_POSITION: LogicalPosition = { x: 24, y: 24 }
export const ITEM_LIFETIME_MS = 48 * 60 * 60 * 1000

export function popupHeight(itemCount: number): number {
  if (itemCount <= 0) return MIN_HEIGHT
  const counted = Math.min(itemCount, MAX_COUNTED_ITEMS)
  const height = HEADER_ALLOWANCE + PANEL_MARGIN + ITEM_HEIGHT * counted + ITEM_GAP * (counted - 1)
  return Math.min(MAX_HEIGHT, Math.max(MIN_HEIGHT, height))
}

// Bottom-right corner of the monitor's work area (logical pixels), never past its top-left margin.
export function popupPosition(monitor: Monitor | null, height: number): LogicalPosition {
  if (!monitor) return FALLBACK_POSITION
  const scale = monitor.scaleFactor || 1
  const left = monitor.workArea.position.x / scale
  const top = monitor.workArea.position.y / scale
  const width = monitor.workArea.size.width / scale
  const areaHeight = monitor.workArea.size.height / scale
  return {
    x: Math.max(left + EDGE_MARGIN, left + width - POPUP_WIDTH - EDGE_MARGIN),
    y: Math.max(top + EDGE_MARGIN, top + areaHeight - height - EDGE_MARGIN),
  }
}

function isItem(value: unknown): value is ReminderItem {
  const item = value as Partial<ReminderItem> | null
  return typeof item === 'object' && item !== null && !!item.reminderKey && !!item.title && !!item.createdAt
}

// Drops incomplete and expired items, keeps the later of two items with one key, oldest first.
export function sanitizeReminderItems(list: unknown, now = Date.now()): ReminderItem[] {
  if (!Array.isArray(list)) return []
  const byKey = new Map<string, ReminderItem>()
  for (const item of list) {
    if (!isItem(item) || now - item.createdAt > ITEM_LIFETIME_MS) continue
    byKey.delete(item.reminderKey)
    byKey.set(item.reminderKey, item)
  }
  return [...byKey.values()].sort((a, b) => a.createdAt - b.createdAt)
}

export function loadReminderItems(): ReminderItem[] {
  try {
    const stored = localStorage.getItem(POPUP_ITEMS_KEY)
    const parsed: unknown = stored === null ? [] : JSON.parse(stored)
    const items = sanitizeReminderItems(parsed)
    if (!Array.isArray(parsed) || items.length !== parsed.length) {
      localStorage.setItem(POPUP_ITEMS_KEY, JSON.stringify(items))
    }
    return items
  } catch (error) {
    console.error('读取提醒弹窗状态失败:', error)
    return []
  }
}

export function saveReminderItems(list: ReminderItem[]): void {
  try {
    localStorage.setItem(POPUP_ITEMS_KEY, JSON.stringify(sanitizeReminderItems(list)))
  } catch (error) {
    console.error('保存提醒弹窗状态失败:', error)
  }
}

async function popupGeometry(itemCount: number): Promise<{ height: number; position: LogicalPosition }> {
  const height = popupHeight(itemCount)
  const monitor = (await currentMonitor().catch(() => null)) ?? (await primaryMonitor().catch(() => null))
  return { height, position: popupPosition(monitor, height) }
}

async function createPopupWindow(itemCount: number): Promise<void> {
  const { height, position } = await popupGeometry(itemCount)
  await createWebviewWindow({
    label: POPUP_WINDOW_LABEL,
    url: '/',
    title: POPUP_WINDOW_TITLE,
    width: POPUP_WIDTH,
    height,
    x: position.x,
    y: position.y,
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
  })
}

export async function refreshReminderPopup(): Promise<boolean> {
  if (!isDesktop()) {
    console.warn('当前不是桌面环境，无法创建独立提醒窗口')
    return false
  }
  try {
    const items = loadReminderItems()
    const exists = (await getAllWindows()).includes(POPUP_WINDOW_LABEL)
    if (items.length === 0) {
      if (exists) await hideWindow(POPUP_WINDOW_LABEL)
      return true
    }
    if (!exists) await createPopupWindow(items.length)
    const { height, position } = await popupGeometry(items.length)
    await setWindowSize(POPUP_WINDOW_LABEL, { width: POPUP_WIDTH, height })
    await setWindowPosition(POPUP_WINDOW_LABEL, position)
    try {
      await emitTo(POPUP_WINDOW_LABEL, POPUP_SYNC_EVENT, items)
    } catch (error) {
      console.error('同步提醒弹窗内容失败:', error)
    }
    await showWindow(POPUP_WINDOW_LABEL)
    return true
  } catch (error) {
    console.error('刷新独立提醒窗失败:', error)
    return false
  }
}

export async function pushReminderItem(item: ReminderItem): Promise<boolean> {
  if (!isDesktop()) {
    console.warn('当前不是桌面环境，跳过待办提醒弹窗')
    return false
  }
  const items = loadReminderItems()
  if (items.some((stored) => stored.reminderKey === item.reminderKey)) return true
  saveReminderItems([...items, item])
  return refreshReminderPopup()
}

export async function dismissReminderItem(reminderKey: string): Promise<boolean> {
  saveReminderItems(loadReminderItems().filter((item) => item.reminderKey !== reminderKey))
  return refreshReminderPopup()
}

export async function clearReminderItems(): Promise<boolean> {
  saveReminderItems([])
  return refreshReminderPopup()
}

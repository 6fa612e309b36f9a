// Due reminders: a scheduler that polls all open tasks and raises one popup item per task,
// due date and stage (within a day, 30 minutes, 10 minutes). What was already raised is kept
// per user in local storage for 14 days, so a dismissed reminder does not come back.
import type { Task } from '@/tasks/models'
import { taskService } from '@/tasks/taskService'
import { clearReminderItems, pushReminderItem, type ReminderItem } from '@/tasks/reminderPopup'

export interface ReminderStage {
  key: 'day' | 'halfHour' | 'tenMinutes'
  minRemainingMs: number
  maxRemainingMs: number
  title: string
}

const MINUTE_MS = 60_000

export const REMINDER_STAGES: readonly ReminderStage[] = [
  { key: 'day', minRemainingMs: 30 * MINUTE_MS, maxRemainingMs: 24 * 60 * MINUTE_MS, title: '待办将在 1 天内到期' },
  { key: 'halfHour', minRemainingMs: 10 * MINUTE_MS, maxRemainingMs: 30 * MINUTE_MS, title: '待办将在 30 分钟内到期' },
  { key: 'tenMinutes', minRemainingMs: 0, maxRemainingMs: 10 * MINUTE_MS, title: '待办将在 10 分钟内到期' },
]

export const HISTORY_KEY_PREFIX = 'task-due-reminder-history-popup-v2'
export const HISTORY_LIFETIME_MS = 14 * 24 * 60 * MINUTE_MS
const DEFAULT_POLL_INTERVAL_MS = 60_000

export function findReminderStage(remainingMs: number): ReminderStage | null {
  return REMINDER_STAGES.find((s) => s.minRemainingMs < remainingMs && remainingMs <= s.maxRemainingMs) ?? null
}

export function remainingText(remainingMs: number): string {
  const minutes = Math.max(1, Math.ceil(remainingMs / MINUTE_MS))
  const days = Math.floor(minutes / 1440)
  const hours = Math.floor((minutes % 1440) / 60)
  const rest = minutes % 60
  const parts: string[] = []
  if (days > 0) parts.push(`${days} 天`)
  if (hours > 0) parts.push(`${hours} 小时`)
  if (rest > 0 && days === 0) parts.push(`${rest} 分钟`)
  return parts.join(' ')
}

// One formatter for every check: building it is far slower than using it.
const dueDateFormat = new Intl.DateTimeFormat('zh-CN', {
  year: 'numeric',
  month: 'numeric',
  day: 'numeric',
  hour: '2-digit',
  minute: '2-digit',
  second: '2-digit',
  hour12: false,
})

export function formatDueDate(due: Date): string {
  return dueDateFormat.format(due)
}

export function reminderKey(task: Pick<Task, 'id' | 'due_date'>, stage: ReminderStage): string {
  return [task.id, task.due_date || 'none', stage.key].join(':')
}

interface DueReminder {
  key: string
  build: () => ReminderItem
}

// The reminder a task is due for now, or null; the item itself is built only when asked,
// since most reminders of a check were shown before.
function dueReminder(task: Task, now: number): DueReminder | null {
  if (!task.due_date || task.status === 'done') return null
  const due = new Date(task.due_date)
  if (Number.isNaN(due.getTime())) return null
  const remaining = due.getTime() - now
  const stage = findReminderStage(remaining)
  if (!stage) return null
  const key = reminderKey(task, stage)
  return {
    key,
    build: () => ({
      reminderKey: key,
      stageTitle: stage.title,
      title: task.title,
      sourceLabel: task.project_name || '日常待办',
      dueDateText: formatDueDate(due),
      remainingText: remainingText(remaining),
      createdAt: now,
    }),
  }
}

export function reminderFor(task: Task, now: number): ReminderItem | null {
  return dueReminder(task, now)?.build() ?? null
}

export type ReminderHistory = Record<string, number>

function historyKey(namespace: string): string {
  return `${HISTORY_KEY_PREFIX}:${namespace}`
}

function pruneHistory(history: ReminderHistory, now: number): ReminderHistory {
  const kept: ReminderHistory = {}
  for (const [key, recordedAt] of Object.entries(history)) {
    if (typeof recordedAt === 'number' && now - recordedAt < HISTORY_LIFETIME_MS) kept[key] = recordedAt
  }
  return kept
}

export function loadReminderHistory(namespace: string, now = Date.now()): ReminderHistory {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(historyKey(namespace)) ?? '{}')
    return parsed && typeof parsed === 'object' ? pruneHistory(parsed as ReminderHistory, now) : {}
  } catch (error) {
    console.error('读取待办提醒记录失败:', error)
    return {}
  }
}

export function saveReminderHistory(namespace: string, history: ReminderHistory, now = Date.now()): void {
  try {
    localStorage.setItem(historyKey(namespace), JSON.stringify(pruneHistory(history, now)))
  } catch (error) {
    console.error('保存待办提醒记录失败:', error)
  }
}

export interface DueReminderSchedulerOptions {
  pollIntervalMs?: number
  getStorageNamespace?: () => string | null | undefined
}

export interface DueReminderScheduler {
  start(): void
  stop(): void
  refresh(): Promise<void>
}

export function createDueReminderScheduler(options: DueReminderSchedulerOptions = {}): DueReminderScheduler {
  const pollIntervalMs = options.pollIntervalMs ?? DEFAULT_POLL_INTERVAL_MS
  const namespaceOf = () => options.getStorageNamespace?.() || 'default'
  let history: { namespace: string; entries: ReminderHistory } | null = null
  let checking = false
  let timer: ReturnType<typeof setInterval> | null = null
  let started = false

  function currentHistory(): { namespace: string; entries: ReminderHistory } {
    const namespace = namespaceOf()
    if (history?.namespace !== namespace) history = { namespace, entries: loadReminderHistory(namespace) }
    return history
  }

  async function refresh(): Promise<void> {
    if (checking) return
    checking = true
    // Saved once per check: writing the whole history after every new reminder made a first
    // check over thousands of tasks quadratic.
    const touched = new Set<{ namespace: string; entries: ReminderHistory }>()
    try {
      const tasks = await taskService.getTasks({ scope: 'all' })
      const now = Date.now()
      for (const task of tasks) {
        const reminder = dueReminder(task, now)
        const record = currentHistory()
        if (!reminder || reminder.key in record.entries) continue
        if (await pushReminderItem(reminder.build())) {
          record.entries[reminder.key] = now
          touched.add(record)
        }
      }
    } catch (error) {
      console.error('检查待办到期提醒失败:', error)
    } finally {
      for (const record of touched) saveReminderHistory(record.namespace, record.entries)
      checking = false
    }
  }

  function onVisibility(): void {
    if (document.visibilityState === 'visible') void refresh()
  }

  function onFocus(): void {
    void refresh()
  }

  function start(): void {
    if (started) return
    started = true
    void clearReminderItems().then(refresh)
    timer = setInterval(() => void refresh(), pollIntervalMs)
    document.addEventListener('visibilitychange', onVisibility)
    // The web view sees the main window's focus as the page's window focus.
    window.addEventListener('focus', onFocus)
  }

  function stop(): void {
    if (!started) return
    started = false
    if (timer !== null) clearInterval(timer)
    timer = null
    document.removeEventListener('visibilitychange', onVisibility)
    window.removeEventListener('focus', onFocus)
    void clearReminderItems()
  }

  return { start, stop, refresh }
}

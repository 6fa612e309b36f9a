import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { Task } from '@/tasks/models'
import { taskService } from '@/tasks/taskService'
import {
  HISTORY_KEY_PREFIX,
  createDueReminderScheduler,
  findReminderStage,
  loadReminderHistory,
  remainingText,
  reminderFor,
} from '@/tasks/dueReminders'
import * as popup from '@/tasks/reminderPopup'

const MINUTE = 60_000
const HOUR = 60 * MINUTE
const NOW = Date.UTC(2026, 4, 6, 1, 0, 0)

function task(id: string, dueInMs: number, extra: Partial<Task> = {}): Task {
  return {
    id,
    title: `任务${id}`,
    status: 'todo',
    priority: 'medium',
    due_date: new Date(NOW + dueInMs).toISOString(),
    created_at: '',
    updated_at: '',
    ...extra,
  }
}

describe('reminder stages at their borders', () => {
  it.each([
    [24 * HOUR + 1000, null],
    [24 * HOUR, 'day'],
    [30 * MINUTE + 1, 'day'],
    [30 * MINUTE, 'halfHour'],
    [29 * MINUTE + 59_000, 'halfHour'],
    [10 * MINUTE + 1, 'halfHour'],
    [10 * MINUTE, 'tenMinutes'],
    [1, 'tenMinutes'],
    [0, null],
    [-MINUTE, null],
  ])('%i ms before due → %s', (remaining, stage) => {
    expect(findReminderStage(remaining)?.key ?? null).toBe(stage)
  })

  it.each([
    [5_000, '1 分钟'],
    [61_000, '2 分钟'],
    [61.5 * MINUTE, '1 小时 2 分钟'],
    [24 * HOUR - 30_000, '1 天'],
    [24 * HOUR, '1 天'],
    [25 * HOUR + 5 * MINUTE, '1 天 1 小时'],
  ])('remaining text for %i ms is %s', (remaining, text) => {
    expect(remainingText(remaining)).toBe(text)
  })

  it('builds the item from the task, and skips done, undated and unparsable tasks', () => {
    const item = reminderFor(task('7', 20 * MINUTE, { project_name: '官网改版' }), NOW)
    expect(item).toMatchObject({
      stageTitle: '待办将在 30 分钟内到期',
      title: '任务7',
      sourceLabel: '官网改版',
      remainingText: '20 分钟',
      createdAt: NOW,
    })
    expect(item?.reminderKey).toBe(`7:${new Date(NOW + 20 * MINUTE).toISOString()}:halfHour`)
    expect(item?.dueDateText).toMatch(/^\d{4}\/\d{1,2}\/\d{1,2} \d{2}:\d{2}:\d{2}$/)
    expect(reminderFor(task('8', HOUR), NOW)?.sourceLabel).toBe('日常待办')
    expect(reminderFor(task('9', HOUR, { status: 'done' }), NOW)).toBeNull()
    expect(reminderFor(task('9', HOUR, { due_date: null }), NOW)).toBeNull()
    expect(reminderFor(task('9', HOUR, { due_date: 'soon' }), NOW)).toBeNull()
  })
})

describe('due reminder scheduler', () => {
  let pushed: popup.ReminderItem[]
  let tasks: Task[]

  beforeEach(() => {
    localStorage.clear()
    vi.useFakeTimers({ now: NOW })
    pushed = []
    tasks = []
    vi.spyOn(taskService, 'getTasks').mockImplementation(async () => tasks)
    vi.spyOn(popup, 'pushReminderItem').mockImplementation(async (item) => {
      pushed.push(item)
      return true
    })
    vi.spyOn(popup, 'clearReminderItems').mockResolvedValue(true)
  })

  afterEach(() => {
    vi.useRealTimers()
    vi.restoreAllMocks()
  })

  it('asks for all tasks and reminds once per stage and due date', async () => {
    const scheduler = createDueReminderScheduler()
    tasks = [task('1', 20 * MINUTE), task('2', 2 * 24 * HOUR)]
    await scheduler.refresh()
    await scheduler.refresh()
    expect(taskService.getTasks).toHaveBeenCalledWith({ scope: 'all' })
    expect(pushed.map((item) => item.reminderKey)).toEqual([expect.stringMatching(/^1:.*:halfHour$/)])

    vi.setSystemTime(NOW + 12 * MINUTE)
    await scheduler.refresh()
    expect(pushed.map((item) => item.reminderKey.split(':').pop())).toEqual(['halfHour', 'tenMinutes'])

    tasks = [task('1', 60 * MINUTE)]
    await scheduler.refresh()
    expect(pushed).toHaveLength(3)
    expect(pushed[2].stageTitle).toBe('待办将在 1 天内到期')
  })

  it('does not record a reminder the popup refused, so the next check tries again', async () => {
    vi.mocked(popup.pushReminderItem).mockResolvedValueOnce(false)
    const scheduler = createDueReminderScheduler()
    tasks = [task('1', 20 * MINUTE)]
    await scheduler.refresh()
    await scheduler.refresh()
    expect(popup.pushReminderItem).toHaveBeenCalledTimes(2)
  })

  it('writes the history once per check, and keeps what a check recorded before it failed', async () => {
    const setItem = vi.spyOn(localStorage, 'setItem')
    const historyWrites = () => setItem.mock.calls.filter(([key]) => key.startsWith(HISTORY_KEY_PREFIX)).length
    const scheduler = createDueReminderScheduler()
    tasks = [task('1', 20 * MINUTE), task('2', 5 * MINUTE), task('3', 2 * HOUR)]
    await scheduler.refresh()
    expect(historyWrites()).toBe(1)
    expect(Object.keys(loadReminderHistory('default'))).toHaveLength(3)

    vi.mocked(popup.pushReminderItem)
      .mockResolvedValueOnce(true)
      .mockRejectedValueOnce(new Error('bridge gone'))
    tasks = [task('4', 20 * MINUTE), task('5', 20 * MINUTE), task('6', 20 * MINUTE)]
    await scheduler.refresh()
    expect(Object.keys(loadReminderHistory('default'))).toHaveLength(4)
  })

  it('keeps the history per user, so two users are reminded independently', async () => {
    let user = 'u1'
    const scheduler = createDueReminderScheduler({ getStorageNamespace: () => user })
    tasks = [task('1', 20 * MINUTE)]
    await scheduler.refresh()
    user = 'u2'
    await scheduler.refresh()
    user = 'u1'
    await scheduler.refresh()
    expect(pushed).toHaveLength(2)
    expect(Object.keys(loadReminderHistory('u1'))).toHaveLength(1)
    expect(Object.keys(loadReminderHistory('u2'))).toHaveLength(1)
    expect(localStorage.getItem(`${HISTORY_KEY_PREFIX}:default`)).toBeNull()
  })

  it('drops history entries exactly 14 days old and reads unreadable history as empty', () => {
    const day = 24 * HOUR
    localStorage.setItem(`${HISTORY_KEY_PREFIX}:u1`, JSON.stringify({ old: NOW - 14 * day, kept: NOW - 14 * day + 1 }))
    expect(loadReminderHistory('u1', NOW)).toEqual({ kept: NOW - 14 * day + 1 })
    vi.spyOn(console, 'error').mockImplementation(() => {})
    localStorage.setItem(`${HISTORY_KEY_PREFIX}:u1`, '{broken')
    expect(loadReminderHistory('u1', NOW)).toEqual({})
  })

  it('drops a check started while one runs, and logs a failing fetch', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    const scheduler = createDueReminderScheduler()
    const first = scheduler.refresh()
    await scheduler.refresh()
    await first
    expect(taskService.getTasks).toHaveBeenCalledTimes(1)
    vi.mocked(taskService.getTasks).mockRejectedValueOnce(new Error('down'))
    await scheduler.refresh()
    expect(error).toHaveBeenCalledWith('检查待办到期提醒失败:', expect.any(Error))
  })

  it('clears the popup on start and stop, and polls while started', async () => {
    const scheduler = createDueReminderScheduler({ pollIntervalMs: 1000 })
    scheduler.start()
    scheduler.start()
    await vi.advanceTimersByTimeAsync(0)
    expect(popup.clearReminderItems).toHaveBeenCalledTimes(1)
    expect(taskService.getTasks).toHaveBeenCalledTimes(1)
    await vi.advanceTimersByTimeAsync(2000)
    expect(taskService.getTasks).toHaveBeenCalledTimes(3)
    scheduler.stop()
    await vi.advanceTimersByTimeAsync(5000)
    expect(taskService.getTasks).toHaveBeenCalledTimes(3)
    expect(popup.clearReminderItems).toHaveBeenCalledTimes(2)
  })
})

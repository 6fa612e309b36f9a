// One reminder check over 5,000 open tasks (the list request stubbed, the popup store in
// memory): what the main window does every minute. Run with
// `npx vitest bench --run tasks/dueReminders.bench.ts`; the reference beside it is one frame (16 ms).
import { bench, describe, vi } from 'vitest'
import type { Task } from './models'
import { taskService } from './taskService'
import * as popup from './reminderPopup'
import { createDueReminderScheduler, reminderFor } from './dueReminders'

const now = Date.now()
const tasks: Task[] = Array.from({ length: 5000 }, (_, i) => ({
  id: String(i),
  title: `任务 ${i}`,
  status: i % 5 === 0 ? 'done' : 'todo',
  priority: 'medium',
  // Spread over the next three days, so about a third falls within a stage.
  due_date: new Date(now + ((i * 52_000) % (3 * 86_400_000))).toISOString(),
  created_at: '',
  updated_at: '',
}))

vi.spyOn(taskService, 'getTasks').mockImplementation(async () => tasks)
vi.spyOn(popup, 'pushReminderItem').mockResolvedValue(true)

describe('due reminder check, 5,000 tasks', () => {
  bench('stage of every task (pure)', () => {
    for (const task of tasks) reminderFor(task, now)
  })

  let round = 0
  bench('first check, every reminder new', async () => {
    round += 1
    const scheduler = createDueReminderScheduler({ getStorageNamespace: () => `bench-new-${round}` })
    await scheduler.refresh()
  })

  bench('full check, every reminder already in the history', async () => {
    const scheduler = createDueReminderScheduler({ getStorageNamespace: () => 'bench' })
    await scheduler.refresh()
  })
})

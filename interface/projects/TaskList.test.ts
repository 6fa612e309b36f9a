import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { mountWithKit, resetViewBetweenTests, stubIntersectionObserver } from '@/core/testing'
import { taskService } from '@/tasks/taskService'
import { projectTask } from '@/tasks/testTasks'
import TaskList from './TaskList.vue'

resetViewBetweenTests()
const scrolling = stubIntersectionObserver()
vi.setConfig({ testTimeout: 20000 })

const rowTitles = () => [...document.querySelectorAll('.project-tasks__table .el-table__body .el-link')].map((el) => el.textContent?.trim())

describe('TaskList', () => {
  it('renders a page of rows at a time as the table is scrolled, and starts again for a new filter', async () => {
    const tasks = Array.from({ length: 45 }, (_, i) =>
      projectTask({ id: String(i + 1), title: `任务${i + 1}`, status: i % 3 === 0 ? 'done' : 'todo' }),
    )
    vi.spyOn(taskService, 'getTasks').mockResolvedValue(tasks)
    const { wrapper } = await mountWithKit(TaskList, {
      path: '/projects/p1',
      paths: ['/projects/p1'],
      name: 'ProjectDetail',
      props: { projectId: 'p1' },
    })
    await flushPromises()
    expect(taskService.getTasks).toHaveBeenCalledWith({ projectId: 'p1' })
    expect(rowTitles()).toHaveLength(20)
    for (let page = 0; page < 2; page += 1) await scrolling.reachEnd()
    expect(rowTitles()).toHaveLength(45)
    expect(wrapper.find('.project-tasks__more').exists()).toBe(false)

    await wrapper.find('input[placeholder="搜索任务标题、描述、处理人"]').setValue('任务1')
    await flushPromises()
    // 任务1 and 任务10 to 任务19: eleven matches, all on the first page.
    expect(rowTitles()).toEqual(['任务1', ...Array.from({ length: 10 }, (_, i) => `任务${10 + i}`)])
  })
})

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import MainGlobalSearch from '@/core/layout/MainGlobalSearch.vue'
import { mountWithKit, resetViewBetweenTests } from '@/core/testing'
import * as search from '@/core/search/globalSearch'
import { emptySearchResult, hitLines, hitTarget, type SearchResult } from '@/core/search/globalSearch'

resetViewBetweenTests()

function deferred<T>() {
  let resolve!: (value: T) => void
  const promise = new Promise<T>((r) => (resolve = r))
  return { promise, resolve }
}

function result(parts: Partial<SearchResult>): SearchResult {
  const value = { ...emptySearchResult('q'), ...parts }
  const total = value.projects.length + value.tasks.length + value.documents.length + value.members.length + value.notes.length
  return { ...value, total }
}

async function mountSearch() {
  const view = await mountWithKit(MainGlobalSearch, { paths: ['/', '/todos', '/notes', '/projects/:id', '/documents'] })
  const input = view.wrapper.find('input')
  const type = async (text: string) => {
    await input.setValue(text)
  }
  return { ...view, input, type, panel: () => view.wrapper.find('.global-search-panel') }
}

describe('MainGlobalSearch', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('shows the hint for one character and searches once, 260 ms after the last key', async () => {
    const call = vi.spyOn(search, 'searchEverything').mockResolvedValue(emptySearchResult())
    const { type, panel } = await mountSearch()
    await type('项')
    expect(panel().text()).toContain('至少输入 2 个字开始搜索')
    await vi.advanceTimersByTimeAsync(1000)
    expect(call).not.toHaveBeenCalled()
    await type('项目')
    await vi.advanceTimersByTimeAsync(200)
    await type('项目 ')
    await vi.advanceTimersByTimeAsync(259)
    expect(call).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(1)
    expect(call).toHaveBeenCalledOnce()
    expect(call).toHaveBeenCalledWith('项目')
    await flushPromises()
    expect(panel().text()).toContain('没有找到匹配内容')
  })

  it('shows only the answer for the current text, even when an older one arrives later', async () => {
    const first = deferred<SearchResult>()
    const second = deferred<SearchResult>()
    vi.spyOn(search, 'searchEverything').mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise)
    const { type, panel } = await mountSearch()
    await type('官网改')
    await vi.advanceTimersByTimeAsync(260)
    await type('官网改版')
    await vi.advanceTimersByTimeAsync(260)
    second.resolve(result({ projects: [{ type: 'project', id: '2', name: '新答案' }] }))
    await flushPromises()
    first.resolve(result({ projects: [{ type: 'project', id: '1', name: '旧答案' }] }))
    await flushPromises()
    expect(panel().text()).toContain('新答案')
    expect(panel().text()).not.toContain('旧答案')
    expect(panel().text()).not.toContain('搜索中')
  })

  it('groups hits in section order and reads hits from total alone', async () => {
    vi.spyOn(search, 'searchEverything')
      .mockResolvedValueOnce(
        result({
          notes: [{ type: 'note', id: 'n1', title: '便签一', preview: '内容', pinned: true }],
          tasks: [{ type: 'task', id: 't1', title: '任务一' }],
        }),
      )
      .mockResolvedValueOnce({ ...result({ tasks: [{ type: 'task', id: 't1', title: '任务一' }] }), total: 0 })
    const { type, panel } = await mountSearch()
    await type('一一')
    await vi.advanceTimersByTimeAsync(260)
    await flushPromises()
    const titles = panel().findAll('.global-search-section-title').map((h) => h.text())
    expect(titles).toEqual(['任务1', '便签1'])
    await type('一一一')
    await vi.advanceTimersByTimeAsync(260)
    await flushPromises()
    expect(panel().text()).toContain('没有找到匹配内容')
  })

  it('moves through hits with the arrow keys, opens with Enter and closes with Escape', async () => {
    vi.spyOn(search, 'searchEverything').mockResolvedValue(
      result({
        projects: [{ type: 'project', id: 'p1', name: '项目一' }],
        tasks: [{ type: 'task', id: 't1', title: '任务一', project_id: 'p1' }],
      }),
    )
    const { input, type, panel, router } = await mountSearch()
    await type('一个')
    await vi.advanceTimersByTimeAsync(260)
    await flushPromises()
    await input.trigger('keydown', { key: 'Escape' })
    expect(panel().exists()).toBe(false)
    await input.trigger('keydown', { key: 'ArrowDown' })
    await input.trigger('keydown', { key: 'ArrowDown' })
    expect(panel().find('.is-active').text()).toContain('任务一')
    await input.trigger('keydown', { key: 'Enter' })
    await flushPromises()
    expect(router.currentRoute.value.fullPath).toBe('/projects/p1?tab=list&keyword=%E4%BB%BB%E5%8A%A1%E4%B8%80')
    expect(panel().exists()).toBe(false)
  })

  it('Enter with hits only among notes opens the first note; a failure shows its text', async () => {
    vi.spyOn(search, 'searchEverything')
      .mockResolvedValueOnce(result({ notes: [{ type: 'note', id: 'n9', title: '便签' }] }))
      .mockRejectedValueOnce(new Error('服务不可用'))
    const { input, type, panel, router } = await mountSearch()
    await type(' 会议 ')
    await vi.advanceTimersByTimeAsync(260)
    await flushPromises()
    await input.trigger('keydown', { key: 'Enter' })
    await flushPromises()
    expect(router.currentRoute.value.query).toEqual({ keyword: '会议', noteId: 'n9' })
    await type('会议室')
    await vi.advanceTimersByTimeAsync(260)
    await flushPromises()
    expect(panel().find('.is-error').text()).toBe('服务不可用')
  })

  it('clearing the text closes the panel and drops a pending search', async () => {
    const call = vi.spyOn(search, 'searchEverything').mockResolvedValue(emptySearchResult())
    const { wrapper, type, panel } = await mountSearch()
    await type('项目')
    await wrapper.find('.global-search-clear').trigger('click')
    await vi.advanceTimersByTimeAsync(1000)
    expect(call).not.toHaveBeenCalled()
    expect(panel().exists()).toBe(false)
  })
})

describe('search hits', () => {
  it.each([
    [{ type: 'project', id: '1', name: 'P', status: 'archived' }, ['P', '已归档项目', '项目'], '/projects/1'],
    [{ type: 'task', id: '2', title: 'T' }, ['T', '日常待办', '未指定成员'], { path: '/todos', query: { keyword: 'T' } }],
    [
      { type: 'document', id: '3', title: 'D', file_name: 'd.pdf' },
      ['D', '个人空间 / d.pdf', '未知上传人'],
      { path: '/documents', query: { keyword: 'D' } },
    ],
    [
      { type: 'document', id: '3', title: 'D', file_name: 'd.pdf', project_id: '5', project_name: 'X' },
      ['D', 'X / d.pdf', '未知上传人'],
      { path: '/projects/5', query: { tab: 'documents', keyword: 'D' } },
    ],
    [
      { type: 'member', project_id: '5', user_id: '8', display_name: '张三', project_name: 'X', role: 'editor', account: 'zs' },
      ['张三', 'X / 编辑者', 'zs'],
      { path: '/projects/5', query: { tab: 'members', keyword: '张三' } },
    ],
  ] as const)('%o is shown as %o and opens %o', (hit, lines, target) => {
    const typed = hit as search.SearchHit
    expect(Object.values(hitLines(typed))).toEqual(lines)
    expect(hitTarget(typed, 'q')).toEqual(target)
  })
})

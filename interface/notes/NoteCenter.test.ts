import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { ElMessage } from 'element-plus'
import { mountWithKit, resetViewBetweenTests } from '@/core/testing'
import type { Note } from './models'
import NoteCenter from './NoteCenter.vue'
import { noteService } from './noteService'

resetViewBetweenTests()

function note(id: string, pinned: boolean, order: number, content = `便签 ${id}`): Note {
  return { id, content, pinned, order_index: order, updated_at: '2024-05-01T00:00:00Z' }
}

const wall = [note('u2', false, 2), note('p1', true, 1), note('u1', false, 1), note('u3', false, 3)]

beforeEach(() => {
  vi.spyOn(ElMessage, 'warning').mockImplementation((() => {}) as never)
  vi.spyOn(noteService, 'getNotes').mockResolvedValue(wall)
})

async function mountWall(path = '/notes') {
  const view = await mountWithKit(NoteCenter, { path, paths: ['/'] })
  await flushPromises()
  const order = () => view.wrapper.findAll('[data-note-card-id]').map((sheet) => sheet.attributes('data-note-card-id'))
  const sheet = (id: string) => view.wrapper.find(`[data-note-card-id="${id}"]`)
  return { ...view, order, sheet }
}

describe('NoteCenter', () => {
  it('shows pinned notes first, each group in its order', async () => {
    const { order } = await mountWall()
    expect(order()).toEqual(['p1', 'u1', 'u2', 'u3'])
  })

  it('moves a note within its group from the keyboard and sends the whole group', async () => {
    const reorder = vi.spyOn(noteService, 'reorderNotes').mockResolvedValue()
    const { order, sheet } = await mountWall()
    await sheet('u3').trigger('keydown', { key: 'ArrowUp', altKey: true })
    await flushPromises()
    expect(order()).toEqual(['p1', 'u1', 'u3', 'u2'])
    expect(reorder).toHaveBeenCalledWith([
      { id: 'u1', order: 1 },
      { id: 'u3', order: 2 },
      { id: 'u2', order: 3 },
    ])
    expect(ElMessage.success).toHaveBeenCalledWith('排序已更新')
  })

  it('puts the order back when the service refuses it', async () => {
    vi.spyOn(noteService, 'reorderNotes').mockRejectedValue(new Error('更新失败了'))
    const { order, sheet } = await mountWall()
    await sheet('u1').trigger('keydown', { key: 'ArrowDown', altKey: true })
    await flushPromises()
    expect(order()).toEqual(['p1', 'u1', 'u2', 'u3'])
    expect(ElMessage.error).toHaveBeenCalledWith('更新失败了')
  })

  it('with a keyword shows matches only and does not reorder', async () => {
    const reorder = vi.spyOn(noteService, 'reorderNotes')
    const { order, sheet, wrapper } = await mountWall('/notes?keyword=%E4%BE%BF%E7%AD%BE%20u')
    expect(order()).toEqual(['u1', 'u2', 'u3'])
    expect(wrapper.text()).toContain('搜索“便签 u”命中 3 张便签，已暂时关闭拖动排序')
    await sheet('u3').trigger('keydown', { key: 'ArrowUp', altKey: true })
    expect(reorder).not.toHaveBeenCalled()
  })

  it('edits in place and saves the typed text when leaving the page', async () => {
    const update = vi.spyOn(noteService, 'updateNote').mockImplementation(async (id, change) => ({
      ...note(id, false, 1),
      ...change,
    }))
    const { sheet, wrapper } = await mountWall()
    await sheet('u1').trigger('dblclick')
    await flushPromises()
    const editor = sheet('u1').find('textarea')
    await editor.setValue('新的内容')
    expect(sheet('u1').text()).toContain('编辑中')
    wrapper.unmount()
    await flushPromises()
    expect(update).toHaveBeenCalledWith('u1', { content: '新的内容' })
  })

  describe('a long wall', () => {
    const long = Array.from({ length: 100 }, (_, i) => note(`u${i + 1}`, false, i + 1))

    it.each([
      ['first page only', '/notes', 24, 'u24'],
      ['the pages up to the note named in the address', '/notes?noteId=u50', 72, 'u50'],
    ])('shows the %s', async (_case, path, count, present) => {
      vi.mocked(noteService.getNotes).mockResolvedValue(long)
      const { order, sheet } = await mountWall(path)
      expect(order()).toHaveLength(count)
      expect(sheet(present).exists()).toBe(true)
    })

    it('keeps the focus on a sheet moved from the keyboard past the last one shown', async () => {
      vi.mocked(noteService.getNotes).mockResolvedValue(long)
      vi.spyOn(noteService, 'reorderNotes').mockResolvedValue()
      const { order, sheet } = await mountWall()
      await sheet('u24').trigger('keydown', { key: 'ArrowDown', altKey: true })
      await flushPromises()
      expect(order().slice(22, 26)).toEqual(['u23', 'u25', 'u24', 'u26'])
      expect(document.activeElement?.getAttribute('data-note-card-id')).toBe('u24')
    })
  })
})

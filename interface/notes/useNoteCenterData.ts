// The note wall's data: every note of the user in wall order; the newest reload wins. Views put
// the notes the service returns after a change straight into `notes`.
import { createLatestLoader } from '@/core/latestLoader'
import type { Note } from './models'
import { noteService } from './noteService'
import { sortNotes } from './noteWall'

export function useNoteCenterData() {
  const wall = createLatestLoader(async () => sortNotes(await noteService.getNotes()), {
    initial: [] as Note[],
    failure: '加载便签失败',
  })
  return { notes: wall.data, loading: wall.loading, reload: wall.reload }
}

// The single client of the note endpoints. Errors are not caught here: callers show their own.
import { apiClient, getAccessToken, unwrapData } from '@/core/http'
import { serviceConfig } from '@/core/serviceConfig'
import { normalizeNote, type Note, type RawNote } from './models'
import type { NoteOrder } from './noteWall'

export type NoteUpdate = { content: string } | { pinned: boolean }

export const noteService = {
  async getNotes(): Promise<Note[]> {
    const records = unwrapData<RawNote[] | null>(await apiClient.get('/notes'))
    return (records ?? []).map(normalizeNote)
  },

  async createNote(content: string, pinned: boolean): Promise<Note> {
    return normalizeNote(unwrapData<RawNote>(await apiClient.post('/notes', { content, pinned })))
  },

  async updateNote(id: string, update: NoteUpdate): Promise<Note> {
    return normalizeNote(unwrapData<RawNote>(await apiClient.put(`/notes/${encodeURIComponent(id)}`, update)))
  },

  async reorderNotes(notes: NoteOrder[]): Promise<void> {
    await apiClient.post('/notes/reorder', { notes })
  },

  async deleteNote(id: string): Promise<void> {
    await apiClient.delete(`/notes/${encodeURIComponent(id)}`)
  },

  /**
   * Last send of an in-place edit while the page unloads: a keep-alive request outlives the
   * page, where an ordinary one would be cancelled with it. Its outcome is never seen.
   */
  saveOnUnload(id: string, content: string): void {
    const token = getAccessToken()
    void fetch(`${serviceConfig.API_PREFIX}/notes/${encodeURIComponent(id)}`, {
      method: 'PUT',
      keepalive: true,
      headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
      body: JSON.stringify({ content }),
    }).catch(() => undefined)
  },
}

// The single client of the document endpoints. Errors reach the caller.
import { apiClient, unwrapData } from '@/core/http'
import type { StorageUsage } from './models'

export const documentService = {
  async getStorageUsage(): Promise<StorageUsage> {
    return unwrapData<StorageUsage>(await apiClient.get('/auth/me/storage/usage'))
  },
}

// The client of the signed-in user's storage settings. Errors reach the caller.
import { apiClient, unwrapData } from '@/core/http'
import type { StorageConfig, StorageConfigBody } from './models'

export const storageService = {
  async getStorageConfig(): Promise<StorageConfig> {
    return unwrapData<StorageConfig>(await apiClient.get('/auth/me/storage'))
  },

  async updateStorageConfig(body: StorageConfigBody): Promise<StorageConfig> {
    return unwrapData<StorageConfig>(await apiClient.put('/auth/me/storage', body))
  },
}

// The single client of the vault endpoints. The secondary-password calls use the main client;
// entry calls go through the vault client with its extra header.
import { apiClient, unwrapData } from '@/core/http'
import { normalizeVaultEntry, normalizeVaultStatus, type VaultEntry, type VaultEntryValues, type VaultStatus } from './models'
import { vaultClient } from './vaultClient'

interface TokenAnswer {
  token: string
}

type RawRecord = Record<string, unknown>

export const vaultService = {
  async getVaultStatus(): Promise<VaultStatus> {
    return normalizeVaultStatus(unwrapData<RawRecord | null>(await apiClient.get('/password-vault/status')))
  },

  async setupSecondaryPassword(password: string): Promise<TokenAnswer> {
    return unwrapData<TokenAnswer>(await apiClient.post('/password-vault/secondary-password/setup', { password }))
  },

  async verifySecondaryPassword(password: string): Promise<TokenAnswer> {
    return unwrapData<TokenAnswer>(await apiClient.post('/password-vault/secondary-password/verify', { password }))
  },

  async changeSecondaryPassword(oldPassword: string, newPassword: string): Promise<TokenAnswer> {
    return unwrapData<TokenAnswer>(
      await apiClient.post('/password-vault/secondary-password/change', { oldPassword, newPassword }),
    )
  },

  async listVaultEntries(): Promise<VaultEntry[]> {
    const records = unwrapData<RawRecord[] | null>(await vaultClient.get('/password-vault'))
    return (records ?? []).map(normalizeVaultEntry)
  },

  async createVaultEntry(values: VaultEntryValues): Promise<VaultEntry> {
    return normalizeVaultEntry(unwrapData<RawRecord>(await vaultClient.post('/password-vault', values)))
  },

  async updateVaultEntry(id: string, values: VaultEntryValues): Promise<VaultEntry> {
    const path = `/password-vault/${encodeURIComponent(id)}`
    return normalizeVaultEntry(unwrapData<RawRecord>(await vaultClient.put(path, values)))
  },

  async deleteVaultEntry(id: string): Promise<void> {
    await vaultClient.delete(`/password-vault/${encodeURIComponent(id)}`)
  },
}

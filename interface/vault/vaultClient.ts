// The vault's HTTP client: the main client's address, time-out and shared token refresh, plus
// the vault token header. It refreshes only on code 40101, never signs the user out and logs
// nothing.
import type { AxiosError } from 'axios'
import { createServiceClient, errorText, type ServiceEnvelope } from '@/core/http'
import { readStoredUserVaultToken } from '@/core/session'
import { VAULT_TOKEN_HEADER } from './models'

export const ACCESS_TOKEN_EXPIRED_CODE = 40101
export const VAULT_ACCESS_LOST_TEXT = '密码库访问已失效，请重新验证二级密码'

function isUnauthorized(error: AxiosError): boolean {
  return error.response?.status === 401
}

function accessTokenExpired(error: AxiosError): boolean {
  return isUnauthorized(error) && (error.response?.data as Partial<ServiceEnvelope> | undefined)?.code === ACCESS_TOKEN_EXPIRED_CODE
}

export const vaultClient = createServiceClient({
  // Read for each request, so a lock or another user's sign-in takes effect at once.
  headers: () => ({ [VAULT_TOKEN_HEADER]: readStoredUserVaultToken() }),
  refreshOn: accessTokenExpired,
  toError: (error) => new Error(isUnauthorized(error) ? VAULT_ACCESS_LOST_TEXT : errorText(error, '请求失败')),
})

// The vault's HTTP client: the main client's address and time-out, plus the vault token header.
// It refreshes the access token only on code 40101 and never signs the user out.
import axios, { AxiosHeaders, type AxiosError, type AxiosResponse, type InternalAxiosRequestConfig } from 'axios'
import { errorText, getAccessToken, refreshAccessToken, type ServiceEnvelope } from '@/core/http'
import { serviceConfig } from '@/core/serviceConfig'
import { readStoredUserVaultToken } from '@/core/session'
import { VAULT_TOKEN_HEADER } from './models'

export const ACCESS_TOKEN_EXPIRED_CODE = 40101
export const VAULT_ACCESS_LOST_TEXT = '密码库访问已失效，请重新验证二级密码'

type RetriableConfig = InternalAxiosRequestConfig & { _retry?: boolean }

export const vaultClient = axios.create({
  baseURL: serviceConfig.API_PREFIX,
  timeout: serviceConfig.TIMEOUT,
  headers: { 'Content-Type': 'application/json' },
})

vaultClient.interceptors.request.use((config) => {
  const accessToken = getAccessToken()
  if (accessToken) config.headers.set('Authorization', `Bearer ${accessToken}`)
  // Read for each request, so a lock or another user's sign-in takes effect at once.
  const vaultToken = readStoredUserVaultToken()
  if (vaultToken) config.headers.set(VAULT_TOKEN_HEADER, vaultToken)
  return config
})

async function handleFailure(error: AxiosError): Promise<AxiosResponse> {
  const config = error.config as RetriableConfig | undefined
  if (error.response?.status === 401) {
    const code = (error.response.data as Partial<ServiceEnvelope> | undefined)?.code
    if (code === ACCESS_TOKEN_EXPIRED_CODE && config && !config._retry) {
      config._retry = true
      const token = await refreshAccessToken()
      config.headers = AxiosHeaders.from(config.headers ?? {})
      config.headers.set('Authorization', `Bearer ${token}`)
      return vaultClient(config)
    }
    throw new Error(VAULT_ACCESS_LOST_TEXT)
  }
  throw new Error(errorText(error, '请求失败'))
}

vaultClient.interceptors.response.use((response) => response, handleFailure)

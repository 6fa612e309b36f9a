// The authenticated HTTP clients of the service, with a single shared token refresh for any
// number of requests, from any client, that fail with 401 at the same time.
import axios, {
  AxiosHeaders,
  type AxiosError,
  type AxiosInstance,
  type AxiosResponse,
  type InternalAxiosRequestConfig,
} from 'axios'
import { getActivePinia } from 'pinia'
import { serviceConfig } from '@/core/serviceConfig'
import { ACCESS_TOKEN_KEY, REFRESH_TOKEN_KEY, SESSION_KEYS } from '@/core/session'
import { expiredSignInUrl, SESSION_EXPIRED_TEXT } from '@/core/signInReturn'
import { useAuthStore } from '@/core/stores/auth'
const AUTH_PATHS = ['/auth/login', '/auth/register', '/auth/refresh']

export interface ServiceEnvelope<T = unknown> {
  data: T
  message?: string
  code?: number
}

/** A failure of `apiClient`, already carrying its user-facing text. */
export class ApiError extends Error {
  constructor(
    message: string,
    readonly status?: number,
  ) {
    super(message)
    this.name = 'ApiError'
  }
}

type RetriableConfig = InternalAxiosRequestConfig & { _retry?: boolean }

export function messageOf(value: unknown): string | undefined {
  if (value === null || value === undefined || value === '') return undefined
  if (typeof value === 'string') return value.trim() || undefined
  if (typeof value === 'object' && 'message' in value) {
    const message = (value as { message: unknown }).message
    if (typeof message === 'string' && message.trim() !== '') return message
  }
  return undefined
}

export function errorText(error: unknown, fallback: string): string {
  if (axios.isAxiosError(error)) {
    const fromBody = messageOf(error.response?.data)
    if (fromBody) return fromBody
    const m = messageOf(error)
    if (error.code === 'ECONNABORTED' || m?.toLowerCase().includes('timeout')) return '请求超时，请稍后重试'
    if (error.code === 'ERR_NETWORK' || m === 'Network Error') return '网络连接异常，请稍后重试'
    return m ?? fallback
  }
  return messageOf(error) ?? fallback
}

export function isDialogDismiss(value: unknown): boolean {
  return value === 'cancel' || value === 'close'
}

export function unwrapData<T>(response: AxiosResponse<ServiceEnvelope<T>>): T {
  return response.data.data
}

export function getAccessToken(): string | null {
  return localStorage.getItem(ACCESS_TOKEN_KEY)
}

function authStore() {
  return getActivePinia() ? useAuthStore() : null
}

export function signOutAndRedirect(): void {
  const store = authStore()
  if (store) store.clearAuth()
  else for (const key of SESSION_KEYS) localStorage.removeItem(key)
  if (window.location.pathname !== '/login') window.location.assign(expiredSignInUrl(window.location))
}

let pendingRefresh: Promise<string> | null = null

async function requestNewAccessToken(refreshToken: string): Promise<string> {
  try {
    const response = await axios.post<ServiceEnvelope<{ accessToken?: string }>>(
      `${serviceConfig.API_PREFIX}/auth/refresh`,
      { refreshToken },
      { timeout: serviceConfig.TIMEOUT, headers: { 'Content-Type': 'application/json' } },
    )
    const accessToken = response.data?.data?.accessToken
    if (!accessToken) throw new Error('刷新访问令牌失败')
    const store = authStore()
    if (store) store.setToken(accessToken, refreshToken)
    else localStorage.setItem(ACCESS_TOKEN_KEY, accessToken)
    return accessToken
  } catch (error) {
    signOutAndRedirect()
    throw new ApiError(errorText(error, SESSION_EXPIRED_TEXT), 401)
  }
}

export function refreshAccessToken(): Promise<string> {
  if (pendingRefresh) return pendingRefresh
  const refreshToken = localStorage.getItem(REFRESH_TOKEN_KEY)
  if (!refreshToken) {
    signOutAndRedirect()
    return Promise.reject(new ApiError(SESSION_EXPIRED_TEXT, 401))
  }
  pendingRefresh = requestNewAccessToken(refreshToken).finally(() => {
    pendingRefresh = null
  })
  return pendingRefresh
}

function isAuthPath(url: string | undefined): boolean {
  return !!url && AUTH_PATHS.some((path) => url.includes(path))
}

/** How one service client treats its failures; the token refresh and the resend are shared. */
export interface ServiceClientPolicy {
  /** Extra headers read for each request; empty values are left out. */
  headers?: () => Record<string, string | null | undefined>
  /** Sees every failure first (the main client logs it). */
  observe?: (error: AxiosError) => void
  /** Whether a failure that was not resent yet gets a token refresh and one resend. */
  refreshOn: (error: AxiosError) => boolean
  /** The error a caller receives for a failure that is not resent. */
  toError: (error: AxiosError) => Error
}

function isUnauthorized(error: AxiosError): boolean {
  return error.response?.status === 401
}

function mainClientError(error: AxiosError): Error {
  const response = error.response
  if (!response) return new ApiError('网络连接失败')
  if (response.status === 401 && !isAuthPath(error.config?.url)) {
    signOutAndRedirect()
    return new ApiError(SESSION_EXPIRED_TEXT, 401)
  }
  // Only an empty message counts as missing; a blank one is passed on, and errorText turns it
  // into the view's own fallback.
  const message = (response.data as Partial<ServiceEnvelope> | undefined)?.message
  return new ApiError(typeof message === 'string' && message !== '' ? message : '请求失败', response.status)
}

function logFailure(error: AxiosError): void {
  if (error.response) console.error('HTTP 错误: ', error.response.status, error.response.data)
  else console.error('网络错误:', error.message)
}

const MAIN_CLIENT_POLICY: ServiceClientPolicy = {
  observe: logFailure,
  refreshOn: (error) => isUnauthorized(error) && !isAuthPath(error.config?.url),
  toError: mainClientError,
}

/**
 * An HTTP client of the service: API prefix, time-out, JSON bodies, the bearer token read at each
 * request, and one resend after the refresh that every client shares.
 */
export function createServiceClient(policy: ServiceClientPolicy = MAIN_CLIENT_POLICY): AxiosInstance {
  const client = axios.create({
    baseURL: serviceConfig.API_PREFIX,
    timeout: serviceConfig.TIMEOUT,
    headers: { 'Content-Type': 'application/json' },
  })

  client.interceptors.request.use((config) => {
    if (config.data instanceof FormData) config.headers.delete('Content-Type')
    const token = getAccessToken()
    if (token) config.headers.set('Authorization', `Bearer ${token}`)
    for (const [name, value] of Object.entries(policy.headers?.() ?? {})) {
      if (value) config.headers.set(name, value)
    }
    return config
  })

  async function handleFailure(error: AxiosError): Promise<AxiosResponse> {
    policy.observe?.(error)
    const config = error.config as RetriableConfig | undefined
    if (config && !config._retry && policy.refreshOn(error)) {
      config._retry = true
      const token = await refreshAccessToken()
      config.headers = AxiosHeaders.from(config.headers ?? {})
      config.headers.set('Authorization', `Bearer ${token}`)
      return client(config)
    }
    throw policy.toError(error)
  }

  client.interceptors.response.use((response) => response, handleFailure)
  return client
}

export const apiClient = createServiceClient()

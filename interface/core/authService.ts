// Account operations of the service.
import { apiClient, unwrapData } from '@/core/http'
import type { User } from '@/core/session'

export interface LoginResult {
  accessToken: string
  refreshToken: string
  user: User
}

export interface RegisterPayload {
  email: string
  account: string
  nickname: string
  password: string
}

export const authService = {
  async login(account: string, password: string): Promise<LoginResult> {
    return unwrapData(await apiClient.post('/auth/login', { account, password }))
  },
  async register(payload: RegisterPayload): Promise<unknown> {
    return unwrapData(await apiClient.post('/auth/register', payload))
  },
  async logout(refreshToken: string): Promise<void> {
    await apiClient.post('/auth/logout', { refreshToken })
  },
  async getCurrentUser(): Promise<User> {
    return unwrapData(await apiClient.get('/auth/me'))
  },
  async changePassword(oldPassword: string, newPassword: string): Promise<void> {
    await apiClient.post('/auth/change-password', { oldPassword, newPassword })
  },
  // The picture is sent as it is; the service checks its bytes and size.
  async uploadAvatar(file: Blob): Promise<User> {
    return unwrapData(await apiClient.post('/auth/me/avatar', file, { headers: { 'Content-Type': file.type || 'application/octet-stream' } }))
  },
  async updateCurrentUser(changes: { nickname: string; avatar?: string }): Promise<User> {
    return unwrapData(await apiClient.put('/auth/me', changes))
  },
}

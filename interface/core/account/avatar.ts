// Avatars: a link the user typed, or a picture the service stores (kept as a path on the
// service, resolved against its origin here).
import { serviceConfig } from '@/core/serviceConfig'

export const AVATAR_MAX_BYTES = 2 * 1024 * 1024
export const AVATAR_ACCEPT = 'image/png,image/jpeg,image/gif,image/webp'

export function avatarSource(avatar: string | null | undefined): string | undefined {
  if (!avatar) return undefined
  return avatar.startsWith('/api/') ? serviceConfig.BASE_URL + avatar : avatar
}

export function initialOf(...names: (string | null | undefined)[]): string {
  const source = names.map((name) => name?.trim()).find((name) => !!name)
  return source ? source.charAt(0).toUpperCase() : 'U'
}

// The "vault" store: the signed-in user's vault status, token and access dialog.
import { defineStore } from 'pinia'
import { computed, ref, watch } from 'vue'
import { useAuthStore } from '@/core/stores/auth'
import { readVaultToken, removeVaultToken, writeVaultToken } from '@/core/session'
import type { VaultStatus } from './models'
import { vaultService } from './vaultService'

export const PASSWORDS_PATH = '/passwords'

export const useVaultStore = defineStore('vault', () => {
  const auth = useAuthStore()

  const hasSecondaryPassword = ref<boolean | null>(null)
  const secondaryPasswordUpdatedAt = ref<string | null>(null)
  const accessToken = ref<string | null>(null)
  const accessDialogVisible = ref(false)
  const pendingPath = ref('')
  const statusLoading = ref(false)
  const statusOwner = ref('')
  const isUnlocked = computed(() => !!accessToken.value)

  function currentUserId(): string | null {
    const id: unknown = auth.user?.id
    return typeof id === 'string' && id !== '' ? id : null
  }

  function forgetStatus(): void {
    hasSecondaryPassword.value = null
    secondaryPasswordUpdatedAt.value = null
    statusOwner.value = ''
    pendingPath.value = ''
    accessDialogVisible.value = false
  }

  function reset(): void {
    forgetStatus()
    accessToken.value = null
    statusLoading.value = false
  }

  watch(
    currentUserId,
    (id, previous) => {
      if (!id) return reset()
      if (previous && previous !== id) {
        removeVaultToken(previous)
        forgetStatus()
      }
      accessToken.value = readVaultToken(id)
    },
    { immediate: true },
  )

  function heldStatus(): VaultStatus {
    return {
      hasSecondaryPassword: hasSecondaryPassword.value === true,
      secondaryPasswordUpdatedAt: secondaryPasswordUpdatedAt.value,
    }
  }

  async function ensureStatus(force = false): Promise<VaultStatus> {
    const id = currentUserId()
    if (!id) {
      reset()
      return { hasSecondaryPassword: false, secondaryPasswordUpdatedAt: null }
    }
    if (!force && statusOwner.value === id && hasSecondaryPassword.value !== null) return heldStatus()
    statusLoading.value = true
    try {
      const status = await vaultService.getVaultStatus()
      // An answer for a user who has since signed out or been replaced is not kept.
      if (currentUserId() === id) {
        hasSecondaryPassword.value = status.hasSecondaryPassword
        secondaryPasswordUpdatedAt.value = status.secondaryPasswordUpdatedAt
        statusOwner.value = id
      }
      return status
    } finally {
      statusLoading.value = false
    }
  }

  async function requestAccess(path = PASSWORDS_PATH): Promise<boolean> {
    if (isUnlocked.value) return true
    pendingPath.value = path
    await ensureStatus()
    accessDialogVisible.value = true
    return false
  }

  function setVaultAccess(token: string): void {
    const id = currentUserId()
    if (!id) return
    writeVaultToken(id, token)
    accessToken.value = token
    hasSecondaryPassword.value = true
    accessDialogVisible.value = false
  }

  function clearVaultAccess(): void {
    removeVaultToken(currentUserId())
    accessToken.value = null
    pendingPath.value = ''
    accessDialogVisible.value = false
  }

  function closeAccessDialog(): void {
    accessDialogVisible.value = false
  }

  function consumePendingPath(fallback = PASSWORDS_PATH): string {
    const path = pendingPath.value || fallback
    pendingPath.value = ''
    return path
  }

  return {
    hasSecondaryPassword,
    secondaryPasswordUpdatedAt,
    accessToken,
    accessDialogVisible,
    pendingPath,
    statusLoading,
    statusOwner,
    isUnlocked,
    ensureStatus,
    requestAccess,
    setVaultAccess,
    clearVaultAccess,
    closeAccessDialog,
    consumePendingPath,
  }
})

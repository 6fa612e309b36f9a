// The check before the password center: while the vault is locked, a navigation there stays
// where it is, keeps the address it asked for and opens the access dialog; a successful
// unlock then goes to that address.
import { START_LOCATION, type RouteLocationNormalized } from 'vue-router'
import { useVaultStore } from './vaultStore'

export async function checkVaultAccess(to: RouteLocationNormalized, from: RouteLocationNormalized): Promise<boolean> {
  const vault = useVaultStore()
  if (vault.isUnlocked) return true
  // Opened directly (typed address, reload): the page's locked panel does the asking.
  if (from === START_LOCATION) return true
  try {
    await vault.requestAccess(to.fullPath)
  } catch (error) {
    // The status could not be loaded: nothing opens and the navigation does not happen.
    console.error('加载密码库状态失败:', error)
  }
  return false
}

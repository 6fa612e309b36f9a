// Document records as the service returns them.

/** The signed-in user's registered documents (camelCase, like every /auth/me answer). */
export interface StorageUsage {
  totalDocuments: number
  totalSize: number
  personalDocuments: number
  personalSize: number
  projectDocuments: number
  projectSize: number
  providers: { provider: string; documentCount: number; totalSize: number }[]
}

// Document records, category trees and storage figures as the service returns them, and the bodies the client sends.

export type DocumentSourceType = 'personal' | 'project'
export type StorageProvider = 'none' | 'tencent_cos' | 'aliyun_oss'

export interface Document {
  id: string
  title: string
  description?: string | null
  file_name: string
  file_type?: string | null
  file_extension?: string | null
  file_size: number
  source_type: DocumentSourceType | string
  project_id?: string | null
  project_name?: string | null
  owner_name?: string | null
  category_id?: string | null
  category_name?: string | null
  can_manage: boolean
  storage_provider: string
  storage_bucket: string
  storage_region?: string | null
  storage_path: string
  storage_domain?: string | null
  updated_at: string
}

export interface DocumentCategory {
  id: string
  name: string
  parent_id?: string | null
  level: number
  path_label: string
  children?: DocumentCategory[]
}

/** A category reduced for lists: every level in depth-first order. */
export interface FlatCategory {
  id: string
  name: string
  parent_id: string | null
  level: number
  path_label: string
}

/** A category reduced for cascading pickers (a type alias, so the kit's option type accepts it). */
export type CategoryOption = {
  id: string
  name: string
  children?: CategoryOption[]
}

export interface StorageProviderUsage {
  provider: string
  documentCount: number
  totalSize: number
}

export interface StorageUsage {
  totalDocuments: number
  totalSize: number
  personalDocuments: number
  personalSize: number
  projectDocuments: number
  projectSize: number
  providers: StorageProviderUsage[]
}

export interface DocumentListParams {
  projectId?: string
  scope?: 'project'
}

export interface DocumentUploadFields {
  title: string
  description?: string
  categoryId?: string
  projectId?: string
  file: File
}

export interface DocumentUpdateBody {
  title: string
  description: string
  categoryId: string | null
}

export interface CategoryCreateBody {
  name: string
  parentId?: string
  projectId?: string
}

export interface CategoryUpdateBody {
  name: string
  parentId: string | null
}

export interface TencentCosSettings {
  secretId: string
  secretKey: string
  bucket: string
  region: string
  pathPrefix: string
  customDomain: string
}

export interface AliyunOssSettings {
  accessKeyId: string
  accessKeySecret: string
  bucket: string
  region: string
  endpoint: string
  pathPrefix: string
  customDomain: string
}

export interface StorageConfig {
  provider: StorageProvider
  configured: boolean
  configuredProviders: { tencentCos: boolean; aliyunOss: boolean }
  tencentCos: TencentCosSettings
  aliyunOss: AliyunOssSettings
  updatedAt: string | null
}

export type StorageConfigBody = Pick<StorageConfig, 'provider' | 'tencentCos' | 'aliyunOss'>

export function emptyStorageUsage(): StorageUsage {
  return {
    totalDocuments: 0,
    totalSize: 0,
    personalDocuments: 0,
    personalSize: 0,
    projectDocuments: 0,
    projectSize: 0,
    providers: [],
  }
}

-- Category trees: one personal tree per user (owner_id) and one per project (project_id).
-- Levels and path labels are derived from parent links when a tree is read, so a move never leaves them stale.
CREATE TABLE document_categories (
  id         INTEGER PRIMARY KEY,
  owner_id   INTEGER REFERENCES users(id) ON DELETE CASCADE,
  project_id INTEGER REFERENCES projects(id) ON DELETE CASCADE,
  parent_id  INTEGER REFERENCES document_categories(id) ON DELETE RESTRICT,
  name       TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  CHECK ((owner_id IS NULL) <> (project_id IS NULL))
);
CREATE INDEX document_categories_owner ON document_categories(owner_id);
CREATE INDEX document_categories_project ON document_categories(project_id);
CREATE INDEX document_categories_parent ON document_categories(parent_id);

-- A stored file. storage_* say where the bytes went at upload; they never change afterwards.
CREATE TABLE documents (
  id               INTEGER PRIMARY KEY,
  uploader_id      INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  project_id       INTEGER REFERENCES projects(id) ON DELETE CASCADE,
  category_id      INTEGER REFERENCES document_categories(id) ON DELETE SET NULL,
  title            TEXT NOT NULL,
  description      TEXT NOT NULL DEFAULT '',
  file_name        TEXT NOT NULL,
  file_type        TEXT NOT NULL DEFAULT '',
  file_extension   TEXT NOT NULL DEFAULT '',
  file_size        INTEGER NOT NULL CHECK (file_size >= 0),
  storage_provider TEXT NOT NULL,
  storage_bucket   TEXT NOT NULL DEFAULT '',
  storage_region   TEXT NOT NULL DEFAULT '',
  storage_endpoint TEXT NOT NULL DEFAULT '',
  storage_path     TEXT NOT NULL,
  storage_domain   TEXT NOT NULL DEFAULT '',
  created_at       TEXT NOT NULL,
  updated_at       TEXT NOT NULL
);
CREATE INDEX documents_uploader ON documents(uploader_id, project_id);
CREATE INDEX documents_project ON documents(project_id);
CREATE INDEX documents_category ON documents(category_id);

-- Objects whose record is gone (deleted, or removed with its project) and that still have to be
-- removed from storage. Filled by the trigger so no way of deleting a record leaves bytes behind.
CREATE TABLE storage_garbage (
  id               INTEGER PRIMARY KEY,
  uploader_id      INTEGER NOT NULL,
  storage_provider TEXT NOT NULL,
  storage_bucket   TEXT NOT NULL,
  storage_region   TEXT NOT NULL,
  storage_endpoint TEXT NOT NULL,
  storage_path     TEXT NOT NULL
);
CREATE TRIGGER documents_release_object AFTER DELETE ON documents BEGIN
  INSERT INTO storage_garbage (uploader_id, storage_provider, storage_bucket, storage_region, storage_endpoint,
                               storage_path)
  VALUES (OLD.uploader_id, OLD.storage_provider, OLD.storage_bucket, OLD.storage_region, OLD.storage_endpoint,
          OLD.storage_path);
END;

-- A user's object-storage settings; each provider's block is sealed whole under the server key.
CREATE TABLE storage_settings (
  user_id            INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  provider           TEXT NOT NULL DEFAULT 'none' CHECK (provider IN ('none', 'tencent_cos', 'aliyun_oss')),
  tencent_cos_sealed TEXT NOT NULL DEFAULT '',
  aliyun_oss_sealed  TEXT NOT NULL DEFAULT '',
  updated_at         TEXT NOT NULL
);

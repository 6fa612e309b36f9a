-- Avatar pictures stored by the service: the file lives in the data directory under its
-- generated name; the user's `avatar` then points at it.
CREATE TABLE avatar_files (
  name       TEXT PRIMARY KEY,
  user_id    INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  media_type TEXT NOT NULL,
  size       INTEGER NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX avatar_files_user ON avatar_files(user_id);

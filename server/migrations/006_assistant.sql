-- Assistant conversations, kept per user with their thread exactly as the client sent it,
-- and each user's assistant setting (the Dify key sealed under the server key).
CREATE TABLE assistant_sessions (
  user_id         INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  id              TEXT NOT NULL,
  conversation_id TEXT,
  provider        TEXT,
  thread          TEXT NOT NULL,
  created_at      TEXT NOT NULL,
  updated_at      TEXT NOT NULL,
  PRIMARY KEY (user_id, id)
) WITHOUT ROWID;
CREATE INDEX assistant_sessions_recent ON assistant_sessions(user_id, updated_at DESC);

CREATE TABLE assistant_settings (
  user_id        INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  provider       TEXT NOT NULL DEFAULT 'none' CHECK (provider IN ('none', 'dify')),
  api_base_url   TEXT NOT NULL DEFAULT '',
  api_key_sealed TEXT,
  api_timeout    INTEGER NOT NULL DEFAULT 30000,
  user_prefix    TEXT NOT NULL DEFAULT 'pm-user',
  updated_at     TEXT NOT NULL
);

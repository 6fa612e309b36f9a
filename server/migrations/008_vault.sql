-- Password vault. The second password is kept only as an argon2id hash; the user's random vault
-- key only wrapped under a key derived from it; each entry only sealed under the vault key with
-- its id and owner bound in. Nothing here opens an entry without the second password.
CREATE TABLE vault_keys (
  user_id       INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  password_hash TEXT NOT NULL,
  wrapped_key   TEXT NOT NULL,
  created_at    TEXT NOT NULL,
  updated_at    TEXT NOT NULL
);

CREATE TABLE vault_entries (
  id         INTEGER PRIMARY KEY,
  owner_id   INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  sealed     TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX vault_entries_owner ON vault_entries(owner_id, updated_at);

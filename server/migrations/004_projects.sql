-- Users are named on the wire by an opaque random id, so ids cannot be collected by counting;
-- the integer key stays internal. New rows get theirs from the trigger.
ALTER TABLE users ADD COLUMN public_id TEXT;
UPDATE users SET public_id = lower(hex(randomblob(16))) WHERE public_id IS NULL;
CREATE UNIQUE INDEX users_public_id ON users(public_id);
CREATE TRIGGER users_public_id_on_insert AFTER INSERT ON users WHEN NEW.public_id IS NULL
BEGIN
  UPDATE users SET public_id = lower(hex(randomblob(16))) WHERE id = NEW.id;
END;

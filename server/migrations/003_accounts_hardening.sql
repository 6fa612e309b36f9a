-- Failed password checks (sign-in and change-password), kept only for the throttle window.
-- The subject is the account ("user:<id>"), or the name typed when it matched none
-- ("name:<lower case>"), so both answer alike.
CREATE TABLE password_failures (
  id        INTEGER PRIMARY KEY,
  subject   TEXT NOT NULL,
  address   TEXT NOT NULL,
  failed_ms INTEGER NOT NULL
);
CREATE INDEX password_failures_subject ON password_failures(subject, address, failed_ms);
CREATE INDEX password_failures_subject_time ON password_failures(subject, failed_ms);
CREATE INDEX password_failures_address ON password_failures(address, failed_ms);
CREATE INDEX password_failures_time ON password_failures(failed_ms);

-- Accounts created per client address, kept only for the registration window.
CREATE TABLE registrations (
  id            INTEGER PRIMARY KEY,
  address       TEXT NOT NULL,
  registered_ms INTEGER NOT NULL
);
CREATE INDEX registrations_address ON registrations(address, registered_ms);
CREATE INDEX registrations_time ON registrations(registered_ms);

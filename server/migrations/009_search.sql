-- Substring search (trigram FTS5, which also matches Chinese text) over projects, tasks and
-- user names. The indexes read their text from the records and are kept in step by triggers,
-- so every write updates them in its own transaction.
CREATE VIRTUAL TABLE search_projects USING fts5(name, description, content='projects', content_rowid='id', tokenize='trigram');
CREATE VIRTUAL TABLE search_tasks USING fts5(title, description, content='tasks', content_rowid='id', tokenize='trigram');
CREATE VIRTUAL TABLE search_users USING fts5(nickname, account, email, content='users', content_rowid='id', tokenize='trigram');

INSERT INTO search_projects(search_projects) VALUES ('rebuild');
INSERT INTO search_tasks(search_tasks) VALUES ('rebuild');
INSERT INTO search_users(search_users) VALUES ('rebuild');

CREATE TRIGGER projects_search_insert AFTER INSERT ON projects BEGIN
  INSERT INTO search_projects(rowid, name, description) VALUES (new.id, new.name, new.description);
END;
CREATE TRIGGER projects_search_delete AFTER DELETE ON projects BEGIN
  INSERT INTO search_projects(search_projects, rowid, name, description) VALUES ('delete', old.id, old.name, old.description);
END;
CREATE TRIGGER projects_search_update AFTER UPDATE OF name, description ON projects BEGIN
  INSERT INTO search_projects(search_projects, rowid, name, description) VALUES ('delete', old.id, old.name, old.description);
  INSERT INTO search_projects(rowid, name, description) VALUES (new.id, new.name, new.description);
END;

CREATE TRIGGER tasks_search_insert AFTER INSERT ON tasks BEGIN
  INSERT INTO search_tasks(rowid, title, description) VALUES (new.id, new.title, new.description);
END;
CREATE TRIGGER tasks_search_delete AFTER DELETE ON tasks BEGIN
  INSERT INTO search_tasks(search_tasks, rowid, title, description) VALUES ('delete', old.id, old.title, old.description);
END;
CREATE TRIGGER tasks_search_update AFTER UPDATE OF title, description ON tasks BEGIN
  INSERT INTO search_tasks(search_tasks, rowid, title, description) VALUES ('delete', old.id, old.title, old.description);
  INSERT INTO search_tasks(rowid, title, description) VALUES (new.id, new.title, new.description);
END;

CREATE TRIGGER users_search_insert AFTER INSERT ON users BEGIN
  INSERT INTO search_users(rowid, nickname, account, email) VALUES (new.id, new.nickname, new.account, new.email);
END;
CREATE TRIGGER users_search_delete AFTER DELETE ON users BEGIN
  INSERT INTO search_users(search_users, rowid, nickname, account, email) VALUES ('delete', old.id, old.nickname, old.account, old.email);
END;
CREATE TRIGGER users_search_update AFTER UPDATE OF nickname, account, email ON users BEGIN
  INSERT INTO search_users(search_users, rowid, nickname, account, email) VALUES ('delete', old.id, old.nickname, old.account, old.email);
  INSERT INTO search_users(rowid, nickname, account, email) VALUES (new.id, new.nickname, new.account, new.email);
END;

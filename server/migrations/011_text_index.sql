-- Substring search over every searchable record with our own "bigram" tokenizer, which answers
-- queries from two characters up (Chinese included) from the index; the trigram indexes it replaces
-- could not index two-character queries. The indexes read their text from the records and are kept in
-- step by triggers, so every write updates them in its own transaction.
DROP TRIGGER projects_search_insert;
DROP TRIGGER projects_search_delete;
DROP TRIGGER projects_search_update;
DROP TRIGGER tasks_search_insert;
DROP TRIGGER tasks_search_delete;
DROP TRIGGER tasks_search_update;
DROP TRIGGER users_search_insert;
DROP TRIGGER users_search_delete;
DROP TRIGGER users_search_update;
DROP TRIGGER notes_fts_insert;
DROP TRIGGER notes_fts_delete;
DROP TRIGGER notes_fts_update;
DROP TABLE search_projects;
DROP TABLE search_tasks;
DROP TABLE search_users;
DROP TABLE notes_fts;

CREATE VIRTUAL TABLE search_projects USING fts5(name, description, content='projects', content_rowid='id', tokenize='bigram');
INSERT INTO search_projects(search_projects) VALUES ('rebuild');
CREATE TRIGGER search_projects_insert AFTER INSERT ON projects BEGIN
  INSERT INTO search_projects(rowid, name, description) VALUES (new.id, new.name, new.description);
END;
CREATE TRIGGER search_projects_delete AFTER DELETE ON projects BEGIN
  INSERT INTO search_projects(search_projects, rowid, name, description) VALUES ('delete', old.id, old.name, old.description);
END;
CREATE TRIGGER search_projects_update AFTER UPDATE OF name, description ON projects BEGIN
  INSERT INTO search_projects(search_projects, rowid, name, description) VALUES ('delete', old.id, old.name, old.description);
  INSERT INTO search_projects(rowid, name, description) VALUES (new.id, new.name, new.description);
END;

CREATE VIRTUAL TABLE search_tasks USING fts5(title, description, content='tasks', content_rowid='id', tokenize='bigram');
INSERT INTO search_tasks(search_tasks) VALUES ('rebuild');
CREATE TRIGGER search_tasks_insert AFTER INSERT ON tasks BEGIN
  INSERT INTO search_tasks(rowid, title, description) VALUES (new.id, new.title, new.description);
END;
CREATE TRIGGER search_tasks_delete AFTER DELETE ON tasks BEGIN
  INSERT INTO search_tasks(search_tasks, rowid, title, description) VALUES ('delete', old.id, old.title, old.description);
END;
CREATE TRIGGER search_tasks_update AFTER UPDATE OF title, description ON tasks BEGIN
  INSERT INTO search_tasks(search_tasks, rowid, title, description) VALUES ('delete', old.id, old.title, old.description);
  INSERT INTO search_tasks(rowid, title, description) VALUES (new.id, new.title, new.description);
END;

CREATE VIRTUAL TABLE search_users USING fts5(nickname, account, email, content='users', content_rowid='id', tokenize='bigram');
INSERT INTO search_users(search_users) VALUES ('rebuild');
CREATE TRIGGER search_users_insert AFTER INSERT ON users BEGIN
  INSERT INTO search_users(rowid, nickname, account, email) VALUES (new.id, new.nickname, new.account, new.email);
END;
CREATE TRIGGER search_users_delete AFTER DELETE ON users BEGIN
  INSERT INTO search_users(search_users, rowid, nickname, account, email) VALUES ('delete', old.id, old.nickname, old.account, old.email);
END;
CREATE TRIGGER search_users_update AFTER UPDATE OF nickname, account, email ON users BEGIN
  INSERT INTO search_users(search_users, rowid, nickname, account, email) VALUES ('delete', old.id, old.nickname, old.account, old.email);
  INSERT INTO search_users(rowid, nickname, account, email) VALUES (new.id, new.nickname, new.account, new.email);
END;

CREATE VIRTUAL TABLE search_notes USING fts5(content, content='notes', content_rowid='id', tokenize='bigram');
INSERT INTO search_notes(search_notes) VALUES ('rebuild');
CREATE TRIGGER search_notes_insert AFTER INSERT ON notes BEGIN
  INSERT INTO search_notes(rowid, content) VALUES (new.id, new.content);
END;
CREATE TRIGGER search_notes_delete AFTER DELETE ON notes BEGIN
  INSERT INTO search_notes(search_notes, rowid, content) VALUES ('delete', old.id, old.content);
END;
CREATE TRIGGER search_notes_update AFTER UPDATE OF content ON notes BEGIN
  INSERT INTO search_notes(search_notes, rowid, content) VALUES ('delete', old.id, old.content);
  INSERT INTO search_notes(rowid, content) VALUES (new.id, new.content);
END;

CREATE VIRTUAL TABLE search_documents USING fts5(title, description, file_name, content='documents', content_rowid='id', tokenize='bigram');
INSERT INTO search_documents(search_documents) VALUES ('rebuild');
CREATE TRIGGER search_documents_insert AFTER INSERT ON documents BEGIN
  INSERT INTO search_documents(rowid, title, description, file_name) VALUES (new.id, new.title, new.description, new.file_name);
END;
CREATE TRIGGER search_documents_delete AFTER DELETE ON documents BEGIN
  INSERT INTO search_documents(search_documents, rowid, title, description, file_name) VALUES ('delete', old.id, old.title, old.description, old.file_name);
END;
CREATE TRIGGER search_documents_update AFTER UPDATE OF title, description, file_name ON documents BEGIN
  INSERT INTO search_documents(search_documents, rowid, title, description, file_name) VALUES ('delete', old.id, old.title, old.description, old.file_name);
  INSERT INTO search_documents(rowid, title, description, file_name) VALUES (new.id, new.title, new.description, new.file_name);
END;

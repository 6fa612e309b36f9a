-- Task lists are read in their display order (sort_order, then newest first) straight from
-- these indexes, so listing sorts nothing: personal tasks by creator, project tasks by project,
-- and a project's board by status. Each keeps the prefix the index it replaces served.
DROP INDEX tasks_personal;
DROP INDEX tasks_project;
CREATE INDEX tasks_personal ON tasks(creator_id, project_id, sort_order, created_at DESC, id DESC);
CREATE INDEX tasks_project ON tasks(project_id, sort_order, created_at DESC, id DESC);
CREATE INDEX tasks_board ON tasks(project_id, status, sort_order, created_at DESC, id DESC);

CREATE INDEX time_entries_task_id_created_at ON time_entries (task_id, created_at);
CREATE INDEX time_entries_created_at_task_id ON time_entries (created_at, task_id);
CREATE INDEX tasks_sprint_id_order ON tasks (sprint_id, `order`);
CREATE INDEX tasks_parent_task_id_order ON tasks (parent_task_id, `order`);
CREATE INDEX sprints_active_task_id ON sprints (active_task_id);

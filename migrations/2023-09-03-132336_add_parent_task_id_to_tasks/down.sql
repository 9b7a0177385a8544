ALTER TABLE tasks DROP COLUMN parent_task_id;

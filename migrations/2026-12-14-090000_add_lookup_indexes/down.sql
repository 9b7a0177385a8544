DROP INDEX sprints_active_task_id;
DROP INDEX tasks_parent_task_id_order;
DROP INDEX tasks_sprint_id_order;
DROP INDEX time_entries_created_at_task_id;
DROP INDEX time_entries_task_id_created_at;

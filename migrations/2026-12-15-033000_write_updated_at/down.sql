DROP TRIGGER time_entries_updated_at;
DROP TRIGGER tasks_updated_at;
DROP TRIGGER sprints_updated_at;

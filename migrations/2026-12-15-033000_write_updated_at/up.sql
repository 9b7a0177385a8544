-- updated_at tells when a row last changed: written by the database itself after every UPDATE
-- that changes a column, whoever wrote it (the window, the terminal, an import, an undo), unless
-- the UPDATE set updated_at itself. The triggers' own UPDATE names only updated_at, so none of
-- the report's triggers (which watch other columns) runs again for it.
CREATE TRIGGER sprints_updated_at AFTER UPDATE ON sprints
WHEN NEW.updated_at IS OLD.updated_at AND (NEW.id IS NOT OLD.id OR NEW.is_current IS NOT OLD.is_current
  OR NEW.created_at IS NOT OLD.created_at OR NEW.active_task_id IS NOT OLD.active_task_id
  OR NEW.active_task_started_at IS NOT OLD.active_task_started_at OR NEW.active_task_note IS NOT OLD.active_task_note)
BEGIN
  UPDATE sprints SET updated_at = CURRENT_TIMESTAMP WHERE id = NEW.id;
END;
CREATE TRIGGER tasks_updated_at AFTER UPDATE ON tasks
WHEN NEW.updated_at IS OLD.updated_at AND (NEW.id IS NOT OLD.id OR NEW.sprint_id IS NOT OLD.sprint_id
  OR NEW.parent_task_id IS NOT OLD.parent_task_id OR NEW.text IS NOT OLD.text OR NEW."order" IS NOT OLD."order"
  OR NEW.is_completed IS NOT OLD.is_completed OR NEW.is_blocked IS NOT OLD.is_blocked
  OR NEW.time_spent_in_minutes IS NOT OLD.time_spent_in_minutes
  OR NEW.time_estimate_in_minutes IS NOT OLD.time_estimate_in_minutes OR NEW.created_at IS NOT OLD.created_at)
BEGIN
  UPDATE tasks SET updated_at = CURRENT_TIMESTAMP WHERE id = NEW.id;
END;
CREATE TRIGGER time_entries_updated_at AFTER UPDATE ON time_entries
WHEN NEW.updated_at IS OLD.updated_at AND (NEW.id IS NOT OLD.id OR NEW.task_id IS NOT OLD.task_id
  OR NEW.note IS NOT OLD.note OR NEW.created_at IS NOT OLD.created_at OR NEW.ended_at IS NOT OLD.ended_at)
BEGIN
  UPDATE time_entries SET updated_at = CURRENT_TIMESTAMP WHERE id = NEW.id;
END;

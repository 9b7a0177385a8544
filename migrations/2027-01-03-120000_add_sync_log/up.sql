-- Sync through a folder the user already syncs (docs/sync.md). The app's own tables keep their
-- form: a row deleted here is deleted, and what the other machines must know of it (its uuid,
-- that it is gone) is kept beside them, so no reader of the tables (the pages, the terminal, the
-- export, a user's own queries) can miss a "deleted" filter.
--
-- sync_device: this database's device, present once sync was set up; `folder` NULL while sync
-- is off. The clock's last stamp and the next change file's number survive restarts here.
CREATE TABLE sync_device (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  device BLOB NOT NULL CHECK (length(device) = 16),
  name TEXT NOT NULL,
  folder TEXT NULL,
  hlc_millis INTEGER NOT NULL DEFAULT 0,
  hlc_counter INTEGER NOT NULL DEFAULT 0,
  next_seq INTEGER NOT NULL DEFAULT 1
);
-- The uuid of each local row (kind 1 sprint, 2 task, 3 time entry), kept after the row is
-- deleted, so a row put back with its id (undo) is the same row everywhere.
CREATE TABLE sync_rows (
  kind INTEGER NOT NULL,
  local_id INTEGER NOT NULL,
  uuid BLOB NOT NULL UNIQUE,
  PRIMARY KEY (kind, local_id)
) WITHOUT ROWID;
-- The running timer of a sprint travels as a time entry without an end: its uuid while it runs
-- (the sprint's active_task_* columns are what the pages read).
CREATE TABLE sync_timers (
  sprint_id INTEGER PRIMARY KEY NOT NULL,
  uuid BLOB NOT NULL UNIQUE
);
-- The merged state: for each (row, column) the change with the highest stamp, and `local`, the
-- value the local row had when it was last recorded or written from this cell (NULL: none yet),
-- so a local write is told from a remote change the tables could not take yet.
CREATE TABLE sync_cells (
  kind INTEGER NOT NULL,
  uuid BLOB NOT NULL,
  "column" TEXT NOT NULL,
  value TEXT NOT NULL,
  millis INTEGER NOT NULL,
  counter INTEGER NOT NULL,
  device BLOB NOT NULL,
  change_id BLOB NOT NULL,
  local TEXT NULL,
  PRIMARY KEY (kind, uuid, "column")
) WITHOUT ROWID;
-- This device's changes (its writes and its repairs) not yet written to a change file.
CREATE TABLE sync_outbox (
  id INTEGER PRIMARY KEY,
  kind INTEGER NOT NULL,
  uuid BLOB NOT NULL,
  "column" TEXT NOT NULL,
  value TEXT NOT NULL,
  millis INTEGER NOT NULL,
  counter INTEGER NOT NULL,
  device BLOB NOT NULL,
  change_id BLOB NOT NULL
);
-- Local rows written since the last recording, marked by the database itself whoever wrote
-- them (the app, the terminal, an import, a user's sqlite3, a foreign key's action), and only
-- while sync is on. A mark is added only when missing rather than with OR IGNORE: inside the
-- UPDATE of a foreign key's ON DELETE SET NULL, the action's own conflict handling replaces the
-- trigger's, and a second mark of one row would fail the delete.
CREATE TABLE sync_dirty (
  kind INTEGER NOT NULL,
  local_id INTEGER NOT NULL,
  PRIMARY KEY (kind, local_id)
) WITHOUT ROWID;

CREATE TRIGGER sync_sprint_added AFTER INSERT ON sprints
WHEN EXISTS (SELECT 1 FROM sync_device WHERE folder IS NOT NULL) BEGIN
  INSERT INTO sync_dirty (kind, local_id) SELECT 1, NEW.id
    WHERE NOT EXISTS (SELECT 1 FROM sync_dirty WHERE kind = 1 AND local_id = NEW.id);
END;
CREATE TRIGGER sync_sprint_changed AFTER UPDATE ON sprints
WHEN EXISTS (SELECT 1 FROM sync_device WHERE folder IS NOT NULL) BEGIN
  INSERT INTO sync_dirty (kind, local_id) SELECT 1, OLD.id
    WHERE NOT EXISTS (SELECT 1 FROM sync_dirty WHERE kind = 1 AND local_id = OLD.id);
  INSERT INTO sync_dirty (kind, local_id) SELECT 1, NEW.id
    WHERE NOT EXISTS (SELECT 1 FROM sync_dirty WHERE kind = 1 AND local_id = NEW.id);
END;
CREATE TRIGGER sync_sprint_removed AFTER DELETE ON sprints
WHEN EXISTS (SELECT 1 FROM sync_device WHERE folder IS NOT NULL) BEGIN
  INSERT INTO sync_dirty (kind, local_id) SELECT 1, OLD.id
    WHERE NOT EXISTS (SELECT 1 FROM sync_dirty WHERE kind = 1 AND local_id = OLD.id);
END;
CREATE TRIGGER sync_task_added AFTER INSERT ON tasks
WHEN EXISTS (SELECT 1 FROM sync_device WHERE folder IS NOT NULL) BEGIN
  INSERT INTO sync_dirty (kind, local_id) SELECT 2, NEW.id
    WHERE NOT EXISTS (SELECT 1 FROM sync_dirty WHERE kind = 2 AND local_id = NEW.id);
END;
CREATE TRIGGER sync_task_changed AFTER UPDATE ON tasks
WHEN EXISTS (SELECT 1 FROM sync_device WHERE folder IS NOT NULL) BEGIN
  INSERT INTO sync_dirty (kind, local_id) SELECT 2, OLD.id
    WHERE NOT EXISTS (SELECT 1 FROM sync_dirty WHERE kind = 2 AND local_id = OLD.id);
  INSERT INTO sync_dirty (kind, local_id) SELECT 2, NEW.id
    WHERE NOT EXISTS (SELECT 1 FROM sync_dirty WHERE kind = 2 AND local_id = NEW.id);
END;
CREATE TRIGGER sync_task_removed AFTER DELETE ON tasks
WHEN EXISTS (SELECT 1 FROM sync_device WHERE folder IS NOT NULL) BEGIN
  INSERT INTO sync_dirty (kind, local_id) SELECT 2, OLD.id
    WHERE NOT EXISTS (SELECT 1 FROM sync_dirty WHERE kind = 2 AND local_id = OLD.id);
END;
CREATE TRIGGER sync_entry_added AFTER INSERT ON time_entries
WHEN EXISTS (SELECT 1 FROM sync_device WHERE folder IS NOT NULL) BEGIN
  INSERT INTO sync_dirty (kind, local_id) SELECT 3, NEW.id
    WHERE NOT EXISTS (SELECT 1 FROM sync_dirty WHERE kind = 3 AND local_id = NEW.id);
END;
CREATE TRIGGER sync_entry_changed AFTER UPDATE ON time_entries
WHEN EXISTS (SELECT 1 FROM sync_device WHERE folder IS NOT NULL) BEGIN
  INSERT INTO sync_dirty (kind, local_id) SELECT 3, OLD.id
    WHERE NOT EXISTS (SELECT 1 FROM sync_dirty WHERE kind = 3 AND local_id = OLD.id);
  INSERT INTO sync_dirty (kind, local_id) SELECT 3, NEW.id
    WHERE NOT EXISTS (SELECT 1 FROM sync_dirty WHERE kind = 3 AND local_id = NEW.id);
END;
CREATE TRIGGER sync_entry_removed AFTER DELETE ON time_entries
WHEN EXISTS (SELECT 1 FROM sync_device WHERE folder IS NOT NULL) BEGIN
  INSERT INTO sync_dirty (kind, local_id) SELECT 3, OLD.id
    WHERE NOT EXISTS (SELECT 1 FROM sync_dirty WHERE kind = 3 AND local_id = OLD.id);
END;

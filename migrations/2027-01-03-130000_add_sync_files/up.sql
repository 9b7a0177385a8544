-- What the exchange has seen of the other devices (docs/sync.md, stage 3).
--
-- sync_files: each change file looked at in a device folder (`device` is the folder's name, the
-- device's uuid text), with its size and modification time (nanoseconds) when it was read, so a
-- file applied once is not read again unless it changed; a file that could not be applied keeps
-- its problem, is read again at every exchange and is shown by the status. A folder that is no
-- device's is kept with an empty `name` and its problem.
CREATE TABLE sync_files (
  device TEXT NOT NULL,
  name TEXT NOT NULL,
  size INTEGER NOT NULL,
  mtime INTEGER NOT NULL,
  applied BOOLEAN NOT NULL DEFAULT FALSE,
  problem TEXT NULL,
  PRIMARY KEY (device, name)
) WITHOUT ROWID;
-- sync_devices: every device whose files were applied, this one too: its name as its
-- device.json gives it, the last seq applied (written, for this one) and the stamp of the latest
-- change seen from it.
CREATE TABLE sync_devices (
  device BLOB PRIMARY KEY NOT NULL CHECK (length(device) = 16),
  name TEXT NOT NULL DEFAULT '',
  last_seq INTEGER NULL,
  last_millis INTEGER NULL,
  last_counter INTEGER NULL
) WITHOUT ROWID;
-- sync_waiting: rows of the merged state the tables could not take yet (a creation not yet
-- arrived, a sprint or a parent not yet in the tables, times the entries' rules refuse), tried
-- again at every exchange; `problem` is said to the user, NULL while the row only waits.
-- `incomplete`: the row waits for changes of its own still to arrive, so only a file can bring
-- what it needs, and an exchange that applies none leaves it be.
CREATE TABLE sync_waiting (
  kind INTEGER NOT NULL,
  uuid BLOB NOT NULL,
  problem TEXT NULL,
  incomplete BOOLEAN NOT NULL DEFAULT FALSE,
  PRIMARY KEY (kind, uuid)
) WITHOUT ROWID;

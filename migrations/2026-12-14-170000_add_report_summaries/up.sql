-- What the report adds up, kept up to date by triggers in the transaction of every write, so a
-- year's cards read a few rows per task instead of every entry of the year.
--
-- report_task_days: per task and London day (the day an entry starts on London's clock), the
-- entries, their lengths in whole seconds and their whole minutes, with the task's sprint and
-- whether it is a sub-task (NULL sprint: no such task). Only entries whose start is a plain
-- reading ("yyyy-MM-dd HH:mm:ss" of a real time: no 30 February) and whose end starts with a
-- year (never 'now', which would read differently later) are summed: for them the text order of
-- the start is its time order, so the London days of a range hold exactly the entries the range
-- compares in. Every other entry is listed in report_odd_entries and added up one by one, by the
-- same rules, when a report is asked for.
-- report_task_months: report_task_days by task and month, for the whole months of a range.
-- report_sprint_days: report_task_days by sprint, day and kind, for the totals per day.
-- London's clock: summer time from 01:00 UTC on the last Sunday of March (the first Sunday on or
-- after the 25th) to 01:00 UTC on the last Sunday of October, as core/src/london_clock.cpp has it.
CREATE TABLE report_task_days (
  task_id INTEGER NOT NULL,
  day TEXT NOT NULL,
  sprint_id INTEGER NULL,
  is_subtask INTEGER NULL,
  entry_count INTEGER NOT NULL,
  seconds INTEGER NOT NULL,
  minutes INTEGER NOT NULL,
  PRIMARY KEY (task_id, day)
) WITHOUT ROWID;
CREATE TABLE report_task_months (
  task_id INTEGER NOT NULL,
  month TEXT NOT NULL,
  entry_count INTEGER NOT NULL,
  seconds INTEGER NOT NULL,
  minutes INTEGER NOT NULL,
  PRIMARY KEY (task_id, month)
) WITHOUT ROWID;
CREATE TABLE report_sprint_days (
  sprint_id INTEGER NOT NULL,
  day TEXT NOT NULL,
  is_subtask INTEGER NOT NULL,
  entry_count INTEGER NOT NULL,
  seconds INTEGER NOT NULL,
  minutes INTEGER NOT NULL,
  PRIMARY KEY (sprint_id, day, is_subtask)
) WITHOUT ROWID;
CREATE TABLE report_odd_entries (
  id INTEGER PRIMARY KEY NOT NULL
);

CREATE TRIGGER report_task_day_added AFTER INSERT ON report_task_days BEGIN
  INSERT INTO report_task_months (task_id, month, entry_count, seconds, minutes)
    SELECT NEW.task_id, substr(NEW.day, 1, 7), NEW.entry_count, NEW.seconds, NEW.minutes WHERE true
    ON CONFLICT (task_id, month) DO UPDATE SET entry_count = entry_count + excluded.entry_count,
      seconds = seconds + excluded.seconds, minutes = minutes + excluded.minutes;
  INSERT INTO report_sprint_days (sprint_id, day, is_subtask, entry_count, seconds, minutes)
    SELECT NEW.sprint_id, NEW.day, NEW.is_subtask, NEW.entry_count, NEW.seconds, NEW.minutes
    WHERE NEW.sprint_id IS NOT NULL
    ON CONFLICT (sprint_id, day, is_subtask) DO UPDATE SET entry_count = entry_count + excluded.entry_count,
      seconds = seconds + excluded.seconds, minutes = minutes + excluded.minutes;
END;
CREATE TRIGGER report_task_day_removed AFTER DELETE ON report_task_days BEGIN
  UPDATE report_task_months SET entry_count = entry_count - OLD.entry_count,
      seconds = seconds - OLD.seconds, minutes = minutes - OLD.minutes
    WHERE task_id = OLD.task_id AND month = substr(OLD.day, 1, 7);
  DELETE FROM report_task_months WHERE task_id = OLD.task_id AND month = substr(OLD.day, 1, 7) AND entry_count = 0;
  UPDATE report_sprint_days SET entry_count = entry_count - OLD.entry_count,
      seconds = seconds - OLD.seconds, minutes = minutes - OLD.minutes
    WHERE sprint_id = OLD.sprint_id AND day = OLD.day AND is_subtask = OLD.is_subtask;
  DELETE FROM report_sprint_days WHERE sprint_id = OLD.sprint_id AND day = OLD.day AND is_subtask = OLD.is_subtask
    AND entry_count = 0;
END;
CREATE TRIGGER report_task_day_changed AFTER UPDATE ON report_task_days BEGIN
  UPDATE report_task_months SET entry_count = entry_count - OLD.entry_count,
      seconds = seconds - OLD.seconds, minutes = minutes - OLD.minutes
    WHERE task_id = OLD.task_id AND month = substr(OLD.day, 1, 7);
  DELETE FROM report_task_months WHERE task_id = OLD.task_id AND month = substr(OLD.day, 1, 7) AND entry_count = 0;
  UPDATE report_sprint_days SET entry_count = entry_count - OLD.entry_count,
      seconds = seconds - OLD.seconds, minutes = minutes - OLD.minutes
    WHERE sprint_id = OLD.sprint_id AND day = OLD.day AND is_subtask = OLD.is_subtask;
  DELETE FROM report_sprint_days WHERE sprint_id = OLD.sprint_id AND day = OLD.day AND is_subtask = OLD.is_subtask
    AND entry_count = 0;
  INSERT INTO report_task_months (task_id, month, entry_count, seconds, minutes)
    SELECT NEW.task_id, substr(NEW.day, 1, 7), NEW.entry_count, NEW.seconds, NEW.minutes WHERE true
    ON CONFLICT (task_id, month) DO UPDATE SET entry_count = entry_count + excluded.entry_count,
      seconds = seconds + excluded.seconds, minutes = minutes + excluded.minutes;
  INSERT INTO report_sprint_days (sprint_id, day, is_subtask, entry_count, seconds, minutes)
    SELECT NEW.sprint_id, NEW.day, NEW.is_subtask, NEW.entry_count, NEW.seconds, NEW.minutes
    WHERE NEW.sprint_id IS NOT NULL
    ON CONFLICT (sprint_id, day, is_subtask) DO UPDATE SET entry_count = entry_count + excluded.entry_count,
      seconds = seconds + excluded.seconds, minutes = minutes + excluded.minutes;
END;

-- The entries there are now.
INSERT INTO report_task_days (task_id, day, sprint_id, is_subtask, entry_count, seconds, minutes)
  SELECT e.task_id, date(e.created_at, CASE WHEN e.created_at >= date(substr(e.created_at, 1, 4) || '-03-25', 'weekday 0') || ' 01:00:00' AND e.created_at < date(substr(e.created_at, 1, 4) || '-10-25', 'weekday 0') || ' 01:00:00' THEN '+1 hours' ELSE '+0 hours' END), t.sprint_id, t.parent_task_id IS NOT NULL, count(*),
         sum(coalesce(abs(unixepoch(e.ended_at) - unixepoch(e.created_at)), 0)), sum(coalesce(abs(unixepoch(e.ended_at) - unixepoch(e.created_at)), 0) / 60)
  FROM time_entries AS e LEFT JOIN tasks AS t ON t.id = e.task_id
  WHERE coalesce(e.created_at GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]' AND datetime(e.created_at, '+0 hours') = e.created_at AND e.ended_at GLOB '[0-9][0-9][0-9][0-9]-*', 0)
  GROUP BY e.task_id, 2;
INSERT INTO report_odd_entries (id) SELECT e.id FROM time_entries AS e WHERE NOT coalesce(e.created_at GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]' AND datetime(e.created_at, '+0 hours') = e.created_at AND e.ended_at GLOB '[0-9][0-9][0-9][0-9]-*', 0);

CREATE TRIGGER report_entry_added AFTER INSERT ON time_entries BEGIN
  INSERT INTO report_task_days (task_id, day, sprint_id, is_subtask, entry_count, seconds, minutes)
    SELECT NEW.task_id, date(NEW.created_at, CASE WHEN NEW.created_at >= date(substr(NEW.created_at, 1, 4) || '-03-25', 'weekday 0') || ' 01:00:00' AND NEW.created_at < date(substr(NEW.created_at, 1, 4) || '-10-25', 'weekday 0') || ' 01:00:00' THEN '+1 hours' ELSE '+0 hours' END),
           (SELECT sprint_id FROM tasks WHERE id = NEW.task_id),
           (SELECT parent_task_id IS NOT NULL FROM tasks WHERE id = NEW.task_id),
           1, coalesce(abs(unixepoch(NEW.ended_at) - unixepoch(NEW.created_at)), 0), coalesce(abs(unixepoch(NEW.ended_at) - unixepoch(NEW.created_at)), 0) / 60
    WHERE coalesce(NEW.created_at GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]' AND datetime(NEW.created_at, '+0 hours') = NEW.created_at AND NEW.ended_at GLOB '[0-9][0-9][0-9][0-9]-*', 0)
    ON CONFLICT (task_id, day) DO UPDATE SET entry_count = entry_count + 1,
      seconds = seconds + excluded.seconds, minutes = minutes + excluded.minutes;
  INSERT INTO report_odd_entries (id) SELECT NEW.id WHERE NOT coalesce(NEW.created_at GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]' AND datetime(NEW.created_at, '+0 hours') = NEW.created_at AND NEW.ended_at GLOB '[0-9][0-9][0-9][0-9]-*', 0);
END;
CREATE TRIGGER report_entry_removed AFTER DELETE ON time_entries BEGIN
  UPDATE report_task_days SET entry_count = entry_count - 1, seconds = seconds - coalesce(abs(unixepoch(OLD.ended_at) - unixepoch(OLD.created_at)), 0),
      minutes = minutes - coalesce(abs(unixepoch(OLD.ended_at) - unixepoch(OLD.created_at)), 0) / 60
    WHERE task_id = OLD.task_id AND day = date(OLD.created_at, CASE WHEN OLD.created_at >= date(substr(OLD.created_at, 1, 4) || '-03-25', 'weekday 0') || ' 01:00:00' AND OLD.created_at < date(substr(OLD.created_at, 1, 4) || '-10-25', 'weekday 0') || ' 01:00:00' THEN '+1 hours' ELSE '+0 hours' END) AND coalesce(OLD.created_at GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]' AND datetime(OLD.created_at, '+0 hours') = OLD.created_at AND OLD.ended_at GLOB '[0-9][0-9][0-9][0-9]-*', 0);
  DELETE FROM report_task_days WHERE task_id = OLD.task_id AND day = date(OLD.created_at, CASE WHEN OLD.created_at >= date(substr(OLD.created_at, 1, 4) || '-03-25', 'weekday 0') || ' 01:00:00' AND OLD.created_at < date(substr(OLD.created_at, 1, 4) || '-10-25', 'weekday 0') || ' 01:00:00' THEN '+1 hours' ELSE '+0 hours' END) AND entry_count = 0;
  DELETE FROM report_odd_entries WHERE id = OLD.id;
END;
CREATE TRIGGER report_entry_changed AFTER UPDATE OF id, task_id, created_at, ended_at ON time_entries
WHEN OLD.id IS NOT NEW.id OR OLD.task_id IS NOT NEW.task_id OR OLD.created_at IS NOT NEW.created_at
  OR OLD.ended_at IS NOT NEW.ended_at BEGIN
  UPDATE report_task_days SET entry_count = entry_count - 1, seconds = seconds - coalesce(abs(unixepoch(OLD.ended_at) - unixepoch(OLD.created_at)), 0),
      minutes = minutes - coalesce(abs(unixepoch(OLD.ended_at) - unixepoch(OLD.created_at)), 0) / 60
    WHERE task_id = OLD.task_id AND day = date(OLD.created_at, CASE WHEN OLD.created_at >= date(substr(OLD.created_at, 1, 4) || '-03-25', 'weekday 0') || ' 01:00:00' AND OLD.created_at < date(substr(OLD.created_at, 1, 4) || '-10-25', 'weekday 0') || ' 01:00:00' THEN '+1 hours' ELSE '+0 hours' END) AND coalesce(OLD.created_at GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]' AND datetime(OLD.created_at, '+0 hours') = OLD.created_at AND OLD.ended_at GLOB '[0-9][0-9][0-9][0-9]-*', 0);
  DELETE FROM report_task_days WHERE task_id = OLD.task_id AND day = date(OLD.created_at, CASE WHEN OLD.created_at >= date(substr(OLD.created_at, 1, 4) || '-03-25', 'weekday 0') || ' 01:00:00' AND OLD.created_at < date(substr(OLD.created_at, 1, 4) || '-10-25', 'weekday 0') || ' 01:00:00' THEN '+1 hours' ELSE '+0 hours' END) AND entry_count = 0;
  DELETE FROM report_odd_entries WHERE id = OLD.id;
  INSERT INTO report_task_days (task_id, day, sprint_id, is_subtask, entry_count, seconds, minutes)
    SELECT NEW.task_id, date(NEW.created_at, CASE WHEN NEW.created_at >= date(substr(NEW.created_at, 1, 4) || '-03-25', 'weekday 0') || ' 01:00:00' AND NEW.created_at < date(substr(NEW.created_at, 1, 4) || '-10-25', 'weekday 0') || ' 01:00:00' THEN '+1 hours' ELSE '+0 hours' END),
           (SELECT sprint_id FROM tasks WHERE id = NEW.task_id),
           (SELECT parent_task_id IS NOT NULL FROM tasks WHERE id = NEW.task_id),
           1, coalesce(abs(unixepoch(NEW.ended_at) - unixepoch(NEW.created_at)), 0), coalesce(abs(unixepoch(NEW.ended_at) - unixepoch(NEW.created_at)), 0) / 60
    WHERE coalesce(NEW.created_at GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]' AND datetime(NEW.created_at, '+0 hours') = NEW.created_at AND NEW.ended_at GLOB '[0-9][0-9][0-9][0-9]-*', 0)
    ON CONFLICT (task_id, day) DO UPDATE SET entry_count = entry_count + 1,
      seconds = seconds + excluded.seconds, minutes = minutes + excluded.minutes;
  INSERT INTO report_odd_entries (id) SELECT NEW.id WHERE NOT coalesce(NEW.created_at GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]' AND datetime(NEW.created_at, '+0 hours') = NEW.created_at AND NEW.ended_at GLOB '[0-9][0-9][0-9][0-9]-*', 0);
END;

-- A task's sprint and kind go with its days; a task removed leaves its days (if any are left)
-- to no sprint, and a task put back with its id takes them up again.
CREATE TRIGGER report_task_added AFTER INSERT ON tasks BEGIN
  UPDATE report_task_days SET sprint_id = NEW.sprint_id, is_subtask = NEW.parent_task_id IS NOT NULL
    WHERE task_id = NEW.id;
END;
CREATE TRIGGER report_task_moved AFTER UPDATE OF id, sprint_id, parent_task_id ON tasks
WHEN OLD.id IS NOT NEW.id OR OLD.sprint_id IS NOT NEW.sprint_id
  OR (OLD.parent_task_id IS NULL) IS NOT (NEW.parent_task_id IS NULL) BEGIN
  UPDATE report_task_days SET sprint_id = NULL, is_subtask = NULL WHERE task_id = OLD.id AND OLD.id IS NOT NEW.id;
  UPDATE report_task_days SET sprint_id = NEW.sprint_id, is_subtask = NEW.parent_task_id IS NOT NULL
    WHERE task_id = NEW.id;
END;
CREATE TRIGGER report_task_removed AFTER DELETE ON tasks BEGIN
  UPDATE report_task_days SET sprint_id = NULL, is_subtask = NULL WHERE task_id = OLD.id;
END;

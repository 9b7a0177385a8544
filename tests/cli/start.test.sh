source "$(dirname "$0")/harness.sh"
help_works start

ok add "Fix login"
ok start "fix LOGIN"
expect_out "Started #1 Fix login"
expect_equal "$(sql 'SELECT active_task_id FROM sprints WHERE is_current')" "1"
refused "already being tracked" start 1

# Another task: the first is recorded in the same switch; a new text adds its task.
ok start "Write docs"
expect_out "Recorded task #1"
expect_out "Added task #2 Write docs"
expect_equal "$(sql 'SELECT task_id FROM time_entries')" "1"
expect_equal "$(sql 'SELECT active_task_id FROM sprints WHERE is_current')" "2"

ok add "Same"
ok add "same"
refused "Several tasks of the sprint are called" start Same
refused "no task with id 99" start 99
refused "missing task id or text" start
ok new-sprint
refused "not to the current sprint" start 1

# One timer in the whole database: a start in the new sprint records the old sprint's timer.
ok note "on the old sprint"
ok start "Beta"
expect_out "Recorded task #2"
expect_equal "$(sql 'SELECT count(*) FROM sprints WHERE active_task_id IS NOT NULL')" "1"
expect_equal "$(sql 'SELECT task_id, note FROM time_entries ORDER BY id DESC LIMIT 1')" "2|on the old sprint"
ok status
expect_out "Tracking #5 Beta"

# Adding a task by its text and starting it is one action: refused, neither is stored.
sqlite3 "$DB" "CREATE TRIGGER no_start BEFORE UPDATE OF active_task_id ON sprints WHEN NEW.active_task_id IS NOT NULL BEGIN SELECT RAISE(ABORT, 'no start'); END;"
refused "no start" start "Gamma"
expect_equal "$(sql "SELECT count(*) FROM tasks WHERE text = 'Gamma'")" "0"
finish

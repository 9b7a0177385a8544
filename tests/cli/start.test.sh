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
finish

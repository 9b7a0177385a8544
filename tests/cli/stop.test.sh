source "$(dirname "$0")/harness.sh"
help_works stop

refused "No task is being tracked" stop
ok add "Fix login"
ok start 1
ok stop --note "found it"
expect_out "Stopped #1 Fix login"
expect_equal "$(sql 'SELECT task_id, note FROM time_entries')" "1|found it"
expect_equal "$(sql "SELECT ifnull(active_task_id, 'none') FROM sprints")" "none"
ok start 1
ok stop
expect_equal "$(sql 'SELECT count(*) FROM time_entries')" "2"
refused "--note needs a value" stop --note

# The timer is stopped wherever it runs, and what is printed is what was stopped.
ok start 1
ok new-sprint
ok status
expect_out "Tracking #1 Fix login"
expect_out "in sprint 1"
ok stop --note "from the new sprint"
expect_out "Stopped #1 Fix login"
expect_equal "$(sql 'SELECT task_id, note FROM time_entries ORDER BY id DESC LIMIT 1')" "1|from the new sprint"
refused "No task is being tracked" stop
finish

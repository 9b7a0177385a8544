source "$(dirname "$0")/harness.sh"
help_works note

refused "No task is being tracked" note "x"
ok add "Fix login"
ok start 1
ok note "half way"
expect_equal "$(sql 'SELECT active_task_note FROM sprints WHERE is_current')" "half way"
ok stop
expect_equal "$(sql 'SELECT note FROM time_entries')" "half way"
refused "missing note text" note
finish

source "$(dirname "$0")/harness.sh"
help_works done

ok add "Fix login"
ok done 1
expect_out "Marked task #1 done"
expect_equal "$(sql 'SELECT is_completed FROM tasks WHERE id = 1')" "1"
refused "no task with id 5" done 5
refused "the task id must be a number" done first
finish

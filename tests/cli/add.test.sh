source "$(dirname "$0")/harness.sh"
help_works add

ok add "First" --estimate 1.5
expect_out "Added task #1"
ok add "Second" --estimate=0.25
ok add "Sub" --parent 1
expect_equal "$(sql 'SELECT id, text, time_estimate_in_minutes, ifnull(parent_task_id, "-"), "order" FROM tasks ORDER BY id' | tr '\n' ' ')" \
  "1|First|90|-|0 2|Second|15|-|1 3|Sub|0|1|0 "
refused "sub-tasks have no sub-tasks" add "Deeper" --parent 3
refused "no task with id 42" add "Orphan" --parent 42
refused "--estimate takes hours" add "Bad" --estimate soon
refused "A task needs a text" add "   "
refused "too many operands" add two words
expect_equal "$(sql 'SELECT count(*) FROM tasks')" "3" "refused adds store nothing"
finish

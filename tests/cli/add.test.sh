source "$(dirname "$0")/harness.sh"
help_works add

ok add "First" --estimate 1.5
expect_out "Added task #1"
ok add "Second" --estimate=0.25
ok add "Sub" --parent 1
expect_equal "$(sql 'SELECT id, text, time_estimate_in_minutes, ifnull(parent_task_id, "-"), "order" FROM tasks ORDER BY id' | tr '\n' ' ')" \
  "1|First|90|-|0 2|Second|15|-|1 3|Sub|0|1|0 "
refused "tasks nest two levels only" add "Deeper" --parent 3
refused "no task with id 42" add "Orphan" --parent 42
refused "--estimate takes hours" add "Bad" --estimate soon
refused "A task needs a text" add "   "
refused "too many operands" add two words
# The core's bounds, with the messages the window, a restore and the importers give too.
for hours in inf nan -1 10000.5 1e400; do
  refused "The estimate was not stored: it must be from 0 to 10,000 hours." add "Big" --estimate="$hours"
done
refused "The name was not stored: a task's name can be at most 500 characters long." \
  add "$(head -c 501 /dev/zero | tr '\0' n)"
expect_equal "$(sql 'SELECT count(*) FROM tasks')" "3" "refused adds store nothing"
ok add "$(head -c 500 /dev/zero | tr '\0' n)" --estimate 10000
expect_equal "$(sql 'SELECT length(text), time_estimate_in_minutes FROM tasks WHERE id = 4')" "500|600000"
finish

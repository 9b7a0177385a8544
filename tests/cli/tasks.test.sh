source "$(dirname "$0")/harness.sh"
help_works tasks

ok add "Parent" --estimate 2
ok add "Child" --parent 1
ok add "Second"
sql "UPDATE tasks SET \`order\` = 5 WHERE id = 1; INSERT INTO time_entries (task_id, created_at, ended_at) VALUES (2, '2026-11-02 09:00:00', '2026-11-02 09:30:00');"
ok tasks
# Top level by order (Second, 0, before Parent, 5), the sub-task under its parent, the parent's
# figure counting its sub-task's time.
expect_equal "$(printf '%s\n' "$OUT" | sed -n 2p | awk '{print $1}')" "3" "first row"
expect_equal "$(printf '%s\n' "$OUT" | sed -n 3p | awk '{print $1, $4, $5, $6, $7}')" "1 2h 00m 30m Parent" "parent row"
expect_equal "$(printf '%s\n' "$OUT" | sed -n 4p | awk '{print $1, $5, $6, $7}')" "2 30m - Child" "sub-task row"
# Whole minutes per entry, as the window's row counts them: two entries of 1m30s are 2m, not 3m.
sql "INSERT INTO time_entries (task_id, created_at, ended_at) VALUES (3, '2026-11-02 10:00:00', '2026-11-02 10:01:30'), (3, '2026-11-02 11:00:00', '2026-11-02 11:01:30');"
ok tasks
expect_equal "$(printf '%s\n' "$OUT" | sed -n 2p | awk '{print $1, $5, $6}')" "3 2m Second" "whole minutes per entry"
ok done 2
ok tasks --sprint 1
expect_out "2     [x]"
refused "no sprint with id 9" tasks --sprint 9
refused "--sprint must be a number" tasks --sprint x
finish

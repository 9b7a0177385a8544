source "$(dirname "$0")/harness.sh"
help_works sprints

ok status
ok sprints
expect_equal "$(printf '%s\n' "$OUT" | sed -n 2p | awk '{print $1, $6}')" "1 current"
ok add "Task"
ok new-sprint
ok sprints
expect_equal "$(printf '%s\n' "$OUT" | sed -n 2p | awk '{print $1, $4, $6}')" "2 0 current" "newest first"
expect_equal "$(printf '%s\n' "$OUT" | sed -n 3p | awk '{print $1, $4, $6}')" "1 1 " "the old sprint"
finish

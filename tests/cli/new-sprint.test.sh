source "$(dirname "$0")/harness.sh"
help_works new-sprint

ok status
ok new-sprint
expect_out "Started sprint 2"
expect_equal "$(sql 'SELECT group_concat(id) FROM sprints WHERE is_current')" "2" "one current sprint"
refused "unexpected operand" new-sprint now
finish

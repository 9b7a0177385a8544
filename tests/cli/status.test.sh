source "$(dirname "$0")/harness.sh"
help_works status

ok status
expect_out "Sprint 1: 0 tasks, 0 done"
expect_out "Not tracking"

ok add "Fix login"
ok start 1
ok status
expect_out "Tracking #1 Fix login for 0:00:0"

# A database the settings cannot name is refused in one line.
DATABASE_URL="sqlite://" refused "names no database file" status
# Without DATABASE_URL the data folder is used, as by the window.
DATABASE_URL= ok status
[ -f "$XDG_DATA_HOME/com.quenlark/data.db" ] || [ -n "$(find "$XDG_DATA_HOME" -name data.db)" ] || fail "the data folder's database should exist"
refused "unexpected operand" status extra
refused "unknown option --bogus" status --bogus
refused "no subcommand called" bogus
refused "no subcommand given"
finish

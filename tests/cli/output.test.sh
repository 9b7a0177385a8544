source "$(dirname "$0")/harness.sh"
# Where the answer goes: every write is checked, and a terminal is shown nothing it would obey.

ok add "Plan"
# An export larger than any buffer, so a write fails midway and not only at the last flush.
sql "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)
     INSERT INTO tasks (sprint_id, text) SELECT 1, printf('Task %d with a name long enough', i) FROM n;"

# case | redirection | arguments | what standard error holds
while IFS='|' read -r name redirect args want; do
  set +e
  # An ignored SIGXFSZ stays ignored in the child, so a file size limit fails its write (EFBIG).
  (trap '' XFSZ; ulimit -f 64; eval "\"\$CLI\" $args $redirect" 2>"$WORK/err")
  STATUS=$?
  set -e
  OUT=""
  ERR="$(cat "$WORK/err")"
  [ "$STATUS" -eq 1 ] || fail "$name: should exit 1"
  [ "$(printf '%s\n' "$ERR" | wc -l)" -eq 1 ] || fail "$name: should write one line on stderr"
  case "$ERR" in *"$want"*) ;; *) fail "$name: stderr should hold '$want'" ;; esac
done <<'CASES'
JSON export to a full disk|>/dev/full|export|No space left on device
CSV export to a full disk|>/dev/full|export --format csv|No space left on device
short status to a full disk|>/dev/full|status|No space left on device
help to a full disk|>/dev/full|--help|No space left on device
status with standard output closed|>&-|status|standard output is closed
export with standard output closed|>&-|export|standard output is closed
export over a file size limit|>"$WORK/cut.json"|export|File too large
CASES
# Nothing is done with no way to answer.
set +e; "$CLI" add "Unseen" >&- 2>/dev/null; set -e
expect_equal "$(sql "SELECT count(*) FROM tasks WHERE text = 'Unseen'")" 0 "add with standard output closed"

# Names that would drive a terminal: ESC (C0), CSI and OSC as C1, a direction override.
name=$'Bold \e[1m \xc2\x9b31m red \xc2\x9d8;;http://x\xc2\x9c link \xe2\x80\xaeevil'
ok add "$name"
id="$(sql "SELECT max(id) FROM tasks")"
sql "INSERT INTO time_entries (task_id, created_at, ended_at) VALUES ($id, datetime('now', '-1 hour'), datetime('now'))"
# Files and pipes keep the text as stored.
ok export --format csv
expect_out $'\e[1m'
expect_out $'\xc2\x9b'
expect_out $'\xe2\x80\xae'
# A terminal is given none of it, whatever prints it.
for args in "tasks" "report" "report --format csv" "export --format csv" "export"; do
  script -qec "\"$CLI\" $args" /dev/null >"$WORK/tty" 2>&1 </dev/null || fail "$args on a terminal should succeed"
  python3 - "$WORK/tty" "$args" <<'PY' || fail "$args on a terminal should carry no controls"
import sys
shown = open(sys.argv[1], "rb").read().decode("utf-8")
bad = [c for c in shown if (ord(c) < 0x20 and c not in "\r\n\t") or 0x7f <= ord(c) <= 0x9f
       or 0x202a <= ord(c) <= 0x202e or 0x2066 <= ord(c) <= 0x2069]
assert not bad, (sys.argv[2], bad)
assert "\ufffd" in shown, (sys.argv[2], shown[:400])
PY
done
# The core's diagnostic lines (the database opened, the ids filtered on) are for the window's
# process: the terminal's answer and its error stream carry none of them.
ok tasks
expect_no_out "DB URL"
expect_no_out "Getting tasks"
refused "no task with id 424242" done 424242
case "$ERR" in *"DB URL"*) fail "stderr should carry no diagnostic line" ;; esac
finish

source "$(dirname "$0")/harness.sh"
help_works export

ok add "Parent" --estimate 1
ok add "+Child, \"quoted\"" --parent 1
ok start 2
ok stop --note "@mention"
ok start 1

ok export --output "$WORK/out.json"
[ -z "$OUT" ] || fail "--output writes nothing on stdout"
python3 - "$WORK/out.json" <<'PY' || fail "the JSON export's form"
import json, sys
d = json.load(open(sys.argv[1]))
assert d["format"] == "quenlark-export" and d["version"] == 1, d
assert [t["text"] for t in d["tasks"]] == ["Parent", '+Child, "quoted"'], d["tasks"]
assert d["tasks"][1]["parent_task_id"] == 1
assert d["sprints"][0]["active_task_id"] == 1 and d["sprints"][0]["active_task_started_at"]
assert [(e["task_id"], e["note"]) for e in d["time_entries"]] == [(2, "@mention")], d["time_entries"]
PY

ok export --format csv
expect_equal "$(printf '%s\n' "$OUT" | sed -n 2p | tr -d '\r' | cut -d, -f1-5)" "1,Parent,\"'+Child, \"\"quoted\"\"\",$(date -u +%Y-%m-%d)" "a spreadsheet-safe, quoted sub-task cell"
expect_out "'@mention"
refused "--format is json or csv" export --format xml
refused "cannot write" export --output "$WORK/missing/folder/out.json"

# The file is the user's alone whatever the umask, and a failure leaves nothing behind: not the
# temporary file, not a file cut short (here the name is a folder, so the rename fails).
umask 022
ok export --output "$WORK/private.json"
expect_equal "$(stat -c %a "$WORK/private.json")" "600" "an export is written 0600"
mkdir "$WORK/a-folder"
refused "cannot replace $WORK/a-folder" export --output "$WORK/a-folder"
sql "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)
     INSERT INTO tasks (sprint_id, text) SELECT 1, printf('Task %d with a name long enough', i) FROM n;"
set +e
(trap '' XFSZ; ulimit -f 64; "$CLI" export --output "$WORK/cut.json" 2>"$WORK/err")
STATUS=$?
set -e
ERR="$(cat "$WORK/err")"
[ "$STATUS" -eq 1 ] || fail "an export over a file size limit exits 1"
case "$ERR" in *"cannot write $WORK/cut.json: File too large"*) ;; *) fail "the failed write is named" ;; esac
[ ! -e "$WORK/cut.json" ] || fail "no file cut short"
expect_equal "$(ls -A "$WORK" | grep -c partial || true)" "0" "no temporary file is left"
finish

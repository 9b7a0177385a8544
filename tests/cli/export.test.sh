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
finish

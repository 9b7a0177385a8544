source "$(dirname "$0")/harness.sh"
help_works report

ok add "Parent"
ok add "Child" --parent 1
ok add "Late"
# Summer time: London's 16 June runs from 23:00 UTC on the 15th to 22:59:59 UTC on the 16th.
sql "INSERT INTO time_entries (task_id, note, created_at, ended_at) VALUES
  (1, '=1+1', '2026-06-15 23:30:00', '2026-06-16 00:00:30'),
  (2, 'two' || char(9) || 'lines' || char(10) || 'here', '2026-06-16 10:00:00', '2026-06-16 10:10:45'),
  (3, NULL, '2026-06-16 23:30:00', '2026-06-16 23:45:00');"

ok report --from 2026-06-16 --to 2026-06-16 --format json
# The card counts its own entries and its sub-task's to the second, as the report window does,
# and the total is the cards as shown (41m); the entry starting after London's midnight belongs
# to the next day.
expect_equal "$(printf '%s' "$OUT" | python3 -c '
import json, sys
r = json.load(sys.stdin)
print(r["started_at"], "|", r["ended_at"], "|", [(t["task_id"], t["total_seconds"], [(s["task_id"], s["total_seconds"]) for s in t["subtasks"]]) for t in r["tasks"]], "|", r["total_seconds"])
')" "2026-06-15 23:00:00 | 2026-06-16 22:59:59 | [(1, 2475, [(2, 645)])] | 2460"

ok report --from 2026-06-16 --to 2026-06-17
expect_out "41m       #1 Parent"
expect_out "11m         - #2 Child"
expect_out "15m       #3 Late"
expect_out "56m       Total"

ok report --from 2026-06-16 --format csv
expect_equal "$(printf '%s\n' "$OUT" | tr -d '\r')" "Sprint,Task,Sub-task,Date,Start,End,Minutes,Note
1,Parent,,2026-06-16,00:30,01:00,31,'=1+1
1,Parent,Child,2026-06-16,11:00,11:10,11,two lines here"

# Winter: London is on UTC.
sql "INSERT INTO time_entries (task_id, created_at, ended_at) VALUES (3, '2026-12-01 00:00:00', '2026-12-01 01:00:00');"
ok report --from 2026-12-01 --format json
expect_equal "$(printf '%s' "$OUT" | python3 -c 'import json,sys; r=json.load(sys.stdin); print(r["started_at"], r["total_seconds"])')" "2026-12-01 00:00:00 3600"

# No report rather than an empty one ("0m Total") for a sprint that does not exist or a range
# that ends before it starts; the sprint is refused as the task list refuses it.
while IFS='|' read -r want args; do
  eval "refused \"\$want\" $args"
done <<'CASES'
no sprint with id 7|report --sprint 7 --from 2026-06-16 --format json
no sprint with id 7|report --sprint 7 --format csv
no sprint with id 7|tasks --sprint 7
the range ends on 2026-06-15, before it starts on 2026-06-16|report --from 2026-06-16 --to 2026-06-15
the range ends on 2000-01-01, before it starts on|report --to 2000-01-01
CASES
refused "--format is table, csv or json" report --format xml
refused "--to takes a day as yyyy-MM-dd" report --to 2026-02-30
finish

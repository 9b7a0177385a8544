# After importing what the real Timewarrior exports, Quenlark's report over a range gives the
# same total per task as `timew summary` over it. Skipped (77) when timew is not installed.
source "$(dirname "$0")/harness.sh"
command -v timew >/dev/null || { echo "timew is not installed: skipped"; exit 77; }
export TIMEWARRIORDB="$WORK/timew" TZ=Europe/London
mkdir -p "$TIMEWARRIORDB"
tw() { timew "$@" :yes >/dev/null; }

# Summer time and winter time; a task per set of tags, a tag set with a blank inside a tag.
tw track 2026-06-16T00:30:00 - 2026-06-16T01:00:00 alpha
tw track 2026-06-16T09:15:07 - 2026-06-16T11:02:59 alpha
tw track 2026-06-16T13:00:00 - 2026-06-16T13:45:30 "beta gamma" delta
tw track 2026-11-02T09:00:00 - 2026-11-02T10:30:15 alpha
tw track 2026-11-02T11:00:00 - 2026-11-02T11:20:00 delta "beta gamma"
tw track 2026-11-03T23:10:00 - 2026-11-03T23:55:00 epsilon
tw annotate @2 "review, then =fix"
timew export > "$WORK/timew.json"

ok import --from timewarrior "$WORK/timew.json"
expect_out "Imported 1 sprint (1), 3 tasks, 6 time entries"
expect_equal "$(sql 'SELECT group_concat(text, " / ") FROM (SELECT text FROM tasks ORDER BY id)')" "alpha / beta gamma, delta / epsilon"
expect_equal "$(sql "SELECT note FROM time_entries WHERE note IS NOT NULL")" "review, then =fix"

summary_seconds() {  # FROM TO TAG: the total of `timew summary` in seconds
  local total
  total="$(timew summary "$1" - "$2" "$3" | awk 'NF { last = $NF } END { print last }')"
  case "$total" in *:*:*) echo "$total" | awk -F: '{ print $1 * 3600 + $2 * 60 + $3 }' ;; *) echo 0 ;; esac
}
report_seconds() {  # FROM TO TEXT: the report's total for the task with that text
  "$CLI" report --sprint 1 --from "$1" --to "$2" --format json |
    python3 -c 'import json, sys; print(sum(t["total_seconds"] for t in json.load(sys.stdin)["tasks"] if t["text"] == sys.argv[1]))' "$3"
}
expect_equal "$(report_seconds 2026-06-16 2026-06-16 alpha)" "8272" "alpha's June day (30:00 + 1:47:52)"
for range in "2026-06-16 2026-06-16" "2026-11-02 2026-11-03" "2026-06-01 2026-11-30"; do
  set -- $range
  next="$(date -u -d "$2 + 1 day" +%Y-%m-%d)"
  for pair in "alpha:alpha" "delta:beta gamma, delta" "epsilon:epsilon"; do
    tag="${pair%%:*}"; text="${pair#*:}"
    expect_equal "$(report_seconds "$1" "$2" "$text")" "$(summary_seconds "$1" "$next" "$tag")" "$text over $1 to $2"
  done
done

# Two tag sets, two tasks: one tag holding a comma, and two tags.
export TIMEWARRIORDB="$WORK/timew-commas" DATABASE_URL="sqlite://$WORK/commas.db"
mkdir -p "$TIMEWARRIORDB"
tw track 2026-11-02T09:00:00 - 2026-11-02T10:00:00 "a, b"
tw track 2026-11-02T11:00:00 - 2026-11-02T12:00:00 a b
timew export > "$WORK/commas.json"
ok import --from timewarrior "$WORK/commas.json"
expect_out "Imported 1 sprint (1), 2 tasks, 2 time entries"
expect_equal "$(sqlite3 "$WORK/commas.db" 'SELECT group_concat(text, " / ") FROM (SELECT text FROM tasks ORDER BY id)')" '"a, b" / a, b'
export TIMEWARRIORDB="$WORK/timew" DATABASE_URL="sqlite://$WORK/data.db"

# An open interval refuses the whole file.
tw start 2026-11-04T08:00:00 zeta
timew export > "$WORK/open.json"
refused "is still open" import --from timewarrior "$WORK/open.json"
expect_equal "$(sql 'SELECT count(*) FROM sprints')" "1" "nothing of a refused file is stored"
echo '{"a":1}' > "$WORK/object.json"
refused "is not what" import --from timewarrior "$WORK/object.json"
finish

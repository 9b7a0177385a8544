source "$(dirname "$0")/harness.sh"
help_works import

# A database with sprints, sub-tasks, notes, a tracked task and rows whose ids have gaps.
ok add "Parent" --estimate 2
ok add "Child" --parent 1
ok add "Gone"
ok add "Other"
ok start 2
ok stop --note "line one"
ok start 4
ok note "running"
ok done 1
sql "DELETE FROM tasks WHERE id = 3; INSERT INTO time_entries (task_id, note, created_at, ended_at, updated_at) VALUES (4, NULL, '2026-01-02 03:04:05', '2026-01-02 04:04:05', '2026-01-03 00:00:00');"
ok new-sprint
ok export --output "$WORK/first.json"

dump() { sqlite3 "$1" "SELECT * FROM sprints ORDER BY id; SELECT * FROM tasks ORDER BY id; SELECT * FROM time_entries ORDER BY id;"; }

# Into an empty database: the same rows, ids and times included.
export DATABASE_URL="sqlite://$WORK/second.db"
ok import "$WORK/first.json"
expect_out "Imported 2 sprints (1, 2), 3 tasks, 2 time entries"
expect_equal "$(dump "$WORK/second.db")" "$(dump "$DB")" "a lossless round trip"
ok export --output "$WORK/second.json"
expect_equal "$(grep -v exported_at "$WORK/second.json")" "$(grep -v exported_at "$WORK/first.json")" "the same export again"

# Into a database that a command has opened (so it holds an empty current sprint, or two): it
# holds no tasks and no entries, so it counts as empty and the round trip is as lossless.
for opened in "status" "new-sprint"; do
  export DATABASE_URL="sqlite://$WORK/opened-$opened.db"
  ok status
  [ "$opened" = status ] || ok new-sprint
  ok import --dry-run "$WORK/first.json"
  expect_out "Would import 2 sprints, 3 tasks and 2 time entries, with the file's ids"
  expect_equal "$(sqlite3 "$WORK/opened-$opened.db" 'SELECT count(*) FROM tasks')" "0" "a dry run stores nothing"
  ok import "$WORK/first.json"
  expect_out "Imported 2 sprints (1, 2), 3 tasks, 2 time entries"
  expect_equal "$(dump "$WORK/opened-$opened.db")" "$(dump "$DB")" "a lossless round trip after $opened"
done
export DATABASE_URL="sqlite://$WORK/second.db"

# The same file again: the dry run says which sprints are here already.
ok import --dry-run "$WORK/first.json"
expect_out "Would import 2 sprints, 3 tasks and 2 time entries, as new sprints"
expect_out "1 of them is already here with the same tasks and time entries: sprint 1"

# Into a database with data: new sprints, references following the new ids, none current.
ok import - < "$WORK/first.json"
expect_out "Imported 2 sprints (3, 4), 3 tasks, 2 time entries"
expect_equal "$(sqlite3 "$WORK/second.db" 'SELECT group_concat(id) FROM sprints WHERE is_current')" "2"
expect_equal "$(sqlite3 "$WORK/second.db" 'SELECT t.text, p.text FROM tasks t JOIN tasks p ON p.id = t.parent_task_id WHERE t.id > 5')" "Child|Parent"
expect_equal "$(sqlite3 "$WORK/second.db" 'SELECT count(*) FROM time_entries e JOIN tasks t ON t.id = e.task_id WHERE t.sprint_id = 3')" "2"

# Refused files store nothing.
before="$(dump "$WORK/second.db")"
echo '{"format":"quenlark-export","version":2,"sprints":[],"tasks":[],"time_entries":[]}' > "$WORK/v2.json"
refused "this Quenlark reads version 1" import "$WORK/v2.json"
echo '{"format":"quenlark-export","version":1,"sprints":[],"tasks":[{"id":1,"sprint_id":9,"parent_task_id":null,"text":"x","order":0,"is_completed":false,"is_blocked":false,"time_spent_in_minutes":0,"time_estimate_in_minutes":0,"created_at":"a","updated_at":"b"}],"time_entries":[]}' > "$WORK/orphan.json"
refused "belongs to sprint 9, which is not in the file" import "$WORK/orphan.json"
echo 'not json' > "$WORK/bad.json"
refused "The file is not JSON" import "$WORK/bad.json"
refused "cannot read" import "$WORK/none.json"
refused "--from is quenlark or timewarrior" import --from excel "$WORK/first.json"
expect_equal "$(dump "$WORK/second.db")" "$before" "refused imports change nothing"

# The rules every write keeps, file row by file row: refused with the row named, nothing stored.
sprint_row() { echo "{\"id\":$1,\"is_current\":false,\"active_task_id\":${2:-null},\"active_task_started_at\":${3:-null},\"active_task_note\":null,\"created_at\":\"2024-01-02 03:04:05\",\"updated_at\":\"2024-01-02 03:04:05\"}"; }
task_row() { echo "{\"id\":$1,\"sprint_id\":$2,\"parent_task_id\":${3:-null},\"text\":\"t\",\"order\":0,\"is_completed\":false,\"is_blocked\":false,\"time_spent_in_minutes\":0,\"time_estimate_in_minutes\":${4:-0},\"created_at\":\"2024-01-02 03:04:05\",\"updated_at\":\"2024-01-02 03:04:05\"}"; }
file_of() { echo "{\"format\":\"quenlark-export\",\"version\":1,\"sprints\":[$1],\"tasks\":[$2],\"time_entries\":[]}"; }
while IFS='|' read -r want sprints tasks; do
  file_of "$sprints" "$tasks" > "$WORK/rule.json"
  refused "$want" import "$WORK/rule.json"
done <<EOF2
The task was not stored: a task cannot be its own parent.|$(sprint_row 1)|$(task_row 1 1 1)
their parents form a loop|$(sprint_row 1)|$(task_row 1 1 2),$(task_row 2 1 1)
tasks nest two levels only|$(sprint_row 1)|$(task_row 1 1),$(task_row 2 1 1),$(task_row 3 1 2)
its parent task belongs to another sprint|$(sprint_row 1),$(sprint_row 2)|$(task_row 1 1),$(task_row 2 2 1)
Task 2147483647 of the file: The row was not stored: an id must be a whole number from 1 to 1,000,000,000.|$(sprint_row 1)|$(task_row 2147483647 1)
Sprint 2147483647 of the file: The row was not stored|$(sprint_row 2147483647)|
Task 1 of the file: The estimate was not stored: it must be from 0 to 10,000 hours.|$(sprint_row 1)|$(task_row 1 1 null -5)
Sprint 1 tracks task 2, which belongs to sprint 2|$(sprint_row 1 2 '"2024-01-02 09:00:00"'),$(sprint_row 2)|$(task_row 1 1),$(task_row 2 2)
EOF2
expect_equal "$(dump "$WORK/second.db")" "$before" "files breaking a rule change nothing"

# The highest id allowed comes in, and the next task added follows it.
export DATABASE_URL="sqlite://$WORK/bounds.db"
file_of "$(sprint_row 1)" "$(task_row 1000000000 1)" > "$WORK/bounds.json"
ok import "$WORK/bounds.json"
ok add "After"
expect_out "#1000000001"

# An import never brings a second timer: the one started last runs on, the other becomes an
# entry ending where the later one started.
export DATABASE_URL="sqlite://$WORK/timers.db"
ok add "Here"
ok start "Here"
here_start="$(sqlite3 "$WORK/timers.db" 'SELECT active_task_started_at FROM sprints WHERE active_task_id IS NOT NULL')"
file_of "$(sprint_row 1 1 '"2024-01-02 09:00:00"')" "$(task_row 1 1)" > "$WORK/older-timer.json"
ok import "$WORK/older-timer.json"
expect_equal "$(sqlite3 "$WORK/timers.db" 'SELECT count(*) FROM sprints WHERE active_task_started_at IS NOT NULL')" "1" "one timer"
ok status
expect_out "Here"
expect_equal "$(sqlite3 "$WORK/timers.db" "SELECT created_at || ' - ' || ended_at FROM time_entries")" "2024-01-02 09:00:00 - $here_start" \
  "the file's timer closed where the stored one started"
finish

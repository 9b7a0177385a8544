source "$(dirname "$0")/harness.sh"
help_works restore

ok add "Before"
ok backup "$WORK/copy.db"
ok add "After"
ok restore "$WORK/copy.db"
expect_out "Restored"
expect_equal "$(sql 'SELECT group_concat(text) FROM tasks')" "Before"
safety="$(ls "$WORK"/backups/before-restore-*.db)"
expect_equal "$(sqlite3 "$safety" 'SELECT group_concat(text) FROM tasks')" "Before,After" "the replaced database is kept"
ok status

# Copies that are not whole, not ours, or from a newer version are refused, and nothing changes.
head -c 3000 "$WORK/copy.db" > "$WORK/cut.db"
refused "cut.db is not a Quenlark database" restore "$WORK/cut.db"
echo "hello" > "$WORK/text.db"
refused "is not a Quenlark database" restore "$WORK/text.db"
cp "$WORK/copy.db" "$WORK/newer.db"
sqlite3 "$WORK/newer.db" "INSERT INTO schema_migrations (version) VALUES ('29990101000000')"
refused "made by a newer Quenlark" restore "$WORK/newer.db"
refused "is not a file" restore "$WORK/none.db"

# A copy missing a table or an index this version's schema has is refused, saying which, and
# nothing changes: accepted, the first command needing it would fail.
# case | what the copy lacks | what standard error holds
while IFS='|' read -r name statement want; do
  cp "$WORK/copy.db" "$WORK/lacking.db"
  sqlite3 "$WORK/lacking.db" "$statement"
  refused "$want" restore "$WORK/lacking.db"
  expect_equal "$(sql 'SELECT group_concat(text) FROM tasks')" "Before" "$name: nothing changed"
done <<'CASES'
a report table|DROP TABLE report_odd_entries|lacks the table report_odd_entries
an index|DROP INDEX tasks_sprint_id_order|lacks the index tasks_sprint_id_order
two tables|DROP TABLE report_odd_entries; DROP TABLE report_task_months|lacks the table report_odd_entries, table report_task_months
CASES

# A copy with another page size than the database's is put in place all the same.
# case | page size
while IFS='|' read -r name size; do
  cp "$WORK/copy.db" "$WORK/paged.db"
  sqlite3 "$WORK/paged.db" "PRAGMA journal_mode = DELETE; PRAGMA page_size = $size; VACUUM; INSERT INTO tasks (sprint_id, text) VALUES (1, 'Paged');" >/dev/null
  expect_equal "$(sqlite3 "$WORK/paged.db" 'PRAGMA page_size')" "$size" "$name: the copy's page size"
  ok restore "$WORK/paged.db"
  expect_equal "$(sql 'SELECT group_concat(text) FROM tasks')" "Before,Paged" "$name"
  ok start 1
  ok stop
  ok restore "$WORK/copy.db"
done <<'CASES'
smaller pages|1024
larger pages|16384
CASES
[ -z "$(ls "$WORK/backups" | grep partial)" ] || fail "no temporary file is left in backups/"

# While the application holds its lock, a restore is refused.
python3 - "$DB.lock" <<'PY' &
import fcntl, sys, time
f = open(sys.argv[1], "a")
fcntl.flock(f, fcntl.LOCK_SH)
open(sys.argv[1] + ".held", "w").close()
time.sleep(5)
PY
holder=$!
for _ in $(seq 50); do [ -e "$DB.lock.held" ] && break; sleep 0.1; done
refused "Quenlark is running" restore "$WORK/copy.db"
kill "$holder"; wait "$holder" 2>/dev/null || true
expect_equal "$(sql 'SELECT group_concat(text) FROM tasks')" "Before"
finish

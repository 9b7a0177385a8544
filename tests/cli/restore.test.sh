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

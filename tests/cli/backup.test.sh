source "$(dirname "$0")/harness.sh"
help_works backup

ok add "Keep me"
ok backup
today="$(date -u +%Y-%m-%d)"
day() { date -u -d "$today $1 days" +%Y-%m-%d; }
expect_out "Backed up to $WORK/backups/data-$today.db"
expect_equal "$(sqlite3 "$WORK/backups/data-$today.db" 'SELECT text FROM tasks')" "Keep me"
expect_equal "$(sqlite3 "$WORK/backups/data-$today.db" 'PRAGMA integrity_check')" "ok"

# Today's copy is replaced; old copies are pruned to 7 daily copies (today's among them) and the
# newest copy of each of the 4 weeks before the oldest daily copy's week; other files stay.
for d in 2026-01-05 2026-01-12 2026-01-19 2026-01-26 2026-01-27 2026-02-02 2026-02-03 2026-02-04 2026-02-05 2026-02-06 2026-02-07; do
  cp "$WORK/backups/data-$today.db" "$WORK/backups/data-$d.db"
done
touch "$WORK/backups/notes.txt"
ok add "Later"
ok backup
expect_equal "$(sqlite3 "$WORK/backups/data-$today.db" 'SELECT count(*) FROM tasks')" "2"
expect_equal "$(cd "$WORK/backups" && ls | tr '\n' ' ')" \
  "data-2026-01-05.db data-2026-01-12.db data-2026-01-19.db data-2026-01-27.db data-2026-02-02.db data-2026-02-03.db data-2026-02-04.db data-2026-02-05.db data-2026-02-06.db data-2026-02-07.db data-$today.db notes.txt " \
  "today and the 6 newest days, then the newest of each of the 4 weeks before them"

# A clock that was once ahead left copies named for later days: today's copy is still kept, and
# the file the message names exists.
rm "$WORK"/backups/data-*.db
for n in $(seq 30); do cp "$WORK/backups/notes.txt" "$WORK/backups/data-$(day +$n).db"; done
ok backup
expect_out "Backed up to $WORK/backups/data-$today.db"
[ -f "$WORK/backups/data-$today.db" ] || fail "the copy the message names exists"
expect_equal "$(ls "$WORK"/backups/data-*.db | wc -l)" "7" "today and the 6 newest later days"

# Leftovers of killed backups go (the copy and its journal); one still being written stays.
rm "$WORK"/backups/data-*.db
for f in "data-2026-02-01.db.partial" "data-2026-02-01.db.partial-journal" "data-2026-02-02.db.k3x9qa.partial" \
         "data-2026-02-02.db.k3x9qa.partial-journal" "before-restore-2026-02-01-10-00-00.db.a1b2c3.partial"; do
  echo cut > "$WORK/backups/$f"
done
python3 - "$WORK/backups/data-$today.db.w0rk1n.partial" <<'PY' &
import fcntl, sys, time
f = open(sys.argv[1], "w")
fcntl.flock(f, fcntl.LOCK_EX)
open(sys.argv[1] + ".held", "w").close()
time.sleep(5)
PY
writer=$!
for _ in $(seq 50); do [ -e "$WORK/backups/data-$today.db.w0rk1n.partial.held" ] && break; sleep 0.1; done
ok backup
expect_equal "$(cd "$WORK/backups" && ls | grep partial | tr '\n' ' ')" "data-$today.db.w0rk1n.partial data-$today.db.w0rk1n.partial.held " \
  "only the copy still being written is left"
kill "$writer"; wait "$writer" 2>/dev/null || true
rm -f "$WORK"/backups/*.partial*

# The copies made before a restore: the 5 newest are kept.
for s in 01 02 03 04 05 06 07; do echo old > "$WORK/backups/before-restore-2026-02-01-10-00-$s.db"; done
ok backup
expect_equal "$(cd "$WORK/backups" && ls before-restore-* | tr '\n' ' ')" \
  "before-restore-2026-02-01-10-00-03.db before-restore-2026-02-01-10-00-04.db before-restore-2026-02-01-10-00-05.db before-restore-2026-02-01-10-00-06.db before-restore-2026-02-01-10-00-07.db "

ok backup "$WORK/mine.db"
expect_equal "$(sqlite3 "$WORK/mine.db" 'SELECT count(*) FROM tasks')" "2"
refused "already exists" backup "$WORK/mine.db"
refused "Error backing up" backup "$WORK/no/such/folder/x.db"
[ -z "$(ls "$WORK/no/such/folder" 2>/dev/null)" ] || fail "no partial copy is left"
finish

source "$(dirname "$0")/harness.sh"
help_works backup

ok add "Keep me"
ok backup
today="$(date -u +%Y-%m-%d)"
expect_out "Backed up to $WORK/backups/data-$today.db"
expect_equal "$(sqlite3 "$WORK/backups/data-$today.db" 'SELECT text FROM tasks')" "Keep me"
expect_equal "$(sqlite3 "$WORK/backups/data-$today.db" 'PRAGMA integrity_check')" "ok"

# Today's copy is replaced; old copies are pruned to the last 7 daily and 4 weekly; other files stay.
for d in 2026-01-05 2026-01-12 2026-01-19 2026-01-26 2026-02-02 2026-02-03 2026-02-04 2026-02-05 2026-02-06 2026-02-07; do
  cp "$WORK/backups/data-$today.db" "$WORK/backups/data-$d.db"
done
touch "$WORK/backups/notes.txt"
ok add "Later"
ok backup
expect_equal "$(sqlite3 "$WORK/backups/data-$today.db" 'SELECT count(*) FROM tasks')" "2"
expect_equal "$(cd "$WORK/backups" && ls | tr '\n' ' ')" \
  "data-2026-01-19.db data-2026-01-26.db data-2026-02-02.db data-2026-02-03.db data-2026-02-04.db data-2026-02-05.db data-2026-02-06.db data-2026-02-07.db data-$today.db notes.txt " \
  "7 newest days, plus the newest of the 4 latest weeks"

ok backup "$WORK/mine.db"
expect_equal "$(sqlite3 "$WORK/mine.db" 'SELECT count(*) FROM tasks')" "2"
refused "already exists" backup "$WORK/mine.db"
refused "Error backing up" backup "$WORK/no/such/folder/x.db"
[ ! -e "$WORK/no/such/folder/x.db.partial" ] || fail "no partial copy is left"
finish

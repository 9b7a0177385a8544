source "$(dirname "$0")/harness.sh"
# Time records are the user's alone: files 0600 and folders 0700 whatever the umask, and in a
# folder others can write to, nothing another user planted there is followed or used.
umask 022
mode() { stat -c %a "$1"; }

# The database and the files SQLite keeps beside it (held open by a reader so they stay).
ok add "Secret"
python3 - "$DB" <<'PY' &
import sqlite3, sys, time, os
c = sqlite3.connect(sys.argv[1])
c.execute("SELECT count(*) FROM tasks").fetchall()
open(sys.argv[1] + ".reader", "w").close()
time.sleep(5)
PY
reader=$!
for _ in $(seq 50); do [ -e "$DB.reader" ] && break; sleep 0.1; done
ok add "Another"
ok backup
expect_equal "$(mode "$DB")" "600" "data.db"
expect_equal "$(mode "$DB-wal")" "600" "data.db-wal"
expect_equal "$(mode "$DB-shm")" "600" "data.db-shm"
expect_equal "$(mode "$WORK/backups")" "700" "backups/"
expect_equal "$(mode "$WORK/backups/data-$(date -u +%Y-%m-%d).db")" "600" "today's copy"
kill "$reader"; wait "$reader" 2>/dev/null || true

# Files an earlier version left open are narrowed; a copy is 0600 whatever the database's mode.
chmod 644 "$DB"
chmod 755 "$WORK/backups"
ok backup
expect_equal "$(mode "$DB")" "600" "data.db narrowed"
expect_equal "$(mode "$WORK/backups")" "700" "backups/ narrowed"
expect_equal "$(mode "$WORK/backups/data-$(date -u +%Y-%m-%d).db")" "600" "today's copy after chmod 644 data.db"
ok backup "$WORK/copy.db"
expect_equal "$(mode "$WORK/copy.db")" "600" "a copy to a named file"
ok restore "$WORK/copy.db"
expect_equal "$(mode "$(ls "$WORK"/backups/before-restore-*.db)")" "600" "the copy made before a restore"

# The default data folder is made private.
(
  unset DATABASE_URL
  ok add "At home"
  expect_equal "$(mode "$XDG_DATA_HOME/com.quenlark.desktop")" "700" "the data folder"
  expect_equal "$(mode "$XDG_DATA_HOME/com.quenlark.desktop/data.db")" "600" "the default data.db"
  chmod 755 "$XDG_DATA_HOME/com.quenlark.desktop"
  ok status
  expect_equal "$(mode "$XDG_DATA_HOME/com.quenlark.desktop")" "700" "the data folder narrowed"
  [ "$failures" -eq 0 ] || exit 1
) || failures=$((failures + 1))

# A link the user made is theirs to make: the data folder moved to another disk. Its backups
# folder is the application's own and still never a link.
(
  unset DATABASE_URL
  moved="$WORK/other-disk"
  mkdir -p "$moved/data" "$WORK/linked/share"
  ln -s "$moved/data" "$WORK/linked/share/com.quenlark.desktop"
  export XDG_DATA_HOME="$WORK/linked/share"
  ok add "On the other disk"
  [ -f "$moved/data/data.db" ] || fail "the database went beside the user's link"
  ok backup
  [ -n "$(ls "$moved/data/backups")" ] || fail "the backup went beside the database"
  chown -h nobody "$WORK/linked/share/com.quenlark.desktop"
  refused "is a link" add "Through another user's link"
  [ "$failures" -eq 0 ] || exit 1
) || failures=$((failures + 1))

# A shared folder (sticky, world-writable) holding the database, where another user planted
# something under a name the application uses (the tests run as root, so the planted links are
# handed to nobody). Nothing is followed, nothing is made where a link points, and the operation
# says why it refused.
shared="$WORK/shared"
mkdir -m 1777 "$shared"
export DATABASE_URL="$shared/data.db"
DB="$shared/data.db"
ok add "Shared"
ok backup "$WORK/shared-copy.db"
# case | what is planted | command | what standard error holds
while IFS='|' read -r name plant args want; do
  rm -rf "$shared/backups" "$shared/data.db.lock" "$WORK/elsewhere"
  mkdir "$WORK/elsewhere"
  eval "$plant"
  eval "refused \"\$want\" $args"
  [ -z "$(ls -A "$WORK/elsewhere")" ] || fail "$name: something was made where the link points"
done <<'CASES'
backups as a link|ln -s "$WORK/elsewhere" "$shared/backups"; chown -h nobody "$shared/backups"|backup|backups is a link
backups another user's folder|mkdir "$shared/backups"; chown nobody "$shared/backups"|backup|does not belong to you
restore with backups as a link|ln -s "$WORK/elsewhere" "$shared/backups"; chown -h nobody "$shared/backups"|restore "$WORK/shared-copy.db"|backups is a link
the lock as a link|ln -s "$WORK/elsewhere/planted" "$shared/data.db.lock"|restore "$WORK/shared-copy.db"|data.db.lock is a link
the lock another user's file|touch "$shared/data.db.lock"; chown nobody "$shared/data.db.lock"|restore "$WORK/shared-copy.db"|is not a file of yours
CASES
rm -rf "$shared/backups" "$shared/data.db.lock"

# The import's marker: a link there is not followed, and the import runs.
ok export --output "$WORK/export.json"
ln -s "$WORK/elsewhere/marker" "$shared/data.db.importing"
ok import "$WORK/export.json"
[ ! -e "$WORK/elsewhere/marker" ] || fail "the import's marker followed a link"
finish

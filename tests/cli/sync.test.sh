source "$(dirname "$0")/harness.sh"
help_works sync

# Two databases, one folder: this one (data.db) and the other machine's (other.db).
FOLDER="$WORK/synced"
mkdir -p "$FOLDER"
on_other() {
  local own="$DATABASE_URL"
  export DATABASE_URL="sqlite://$WORK/other.db"
  "$@"
  export DATABASE_URL="$own"
}
change_files() { find "$FOLDER/Quenlark" -name '*.qops' | sort; }

refused "sync is off" sync
ok sync status
expect_out "Sync is off"
refused "sync takes status, on FOLDER or off" sync sideways

ok sync on "$FOLDER"
expect_out "Sync is on, through $FOLDER"
# Every write exchanges after it: the task goes out with it.
ok add "Made here"
expect_equal "$(change_files | wc -l)" "1" "the new task and its sprint"
on_other ok sync on "$FOLDER"
expect_out "applied 1 file"
on_other ok tasks
expect_out "Made here"

# A write on the other machine shows here after a sync on demand.
on_other ok add "Made there"
before="$(change_files)"
ok sync
expect_out "applied 1 file"
ok tasks
expect_out "Made there"

# A damaged file applies nothing, is said by the status, and is read again once whole.
on_other ok add "Cut short"
damaged="$(comm -13 <(printf '%s\n' "$before") <(change_files) | tail -n 1)"
[ -n "$damaged" ] || fail "the other machine's write made no change file"
cp "$damaged" "$WORK/whole.qops"
head -c 100 "$WORK/whole.qops" >"$damaged"
ok sync
expect_out "could not be used yet"
ok tasks
expect_no_out "Cut short"
ok sync status
expect_out "Files that could not be read:"
expect_out "$(basename "$damaged"): "
expect_out "cut short"
expect_out "(this device)"
expect_out "last change"
cp "$WORK/whole.qops" "$damaged"
ok sync
expect_out "applied 1 file"
ok tasks
expect_out "Cut short"
ok sync status
expect_no_out "could not be read"

# Off: writes stay here.
ok sync off
expect_out "Sync is off"
files="$(change_files | wc -l)"
ok add "Kept here"
expect_equal "$(change_files | wc -l)" "$files" "a write while sync is off"
refused "sync is off" sync
expect_equal "$(sql "SELECT count(*) FROM sync_outbox")" "0"
finish

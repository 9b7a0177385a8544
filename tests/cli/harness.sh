# Sourced by every CLI test: runs the real quenlark-cli on a database of its own in a temporary
# folder, and checks what it answers.
#   tests/cli/<subcommand>.test.sh <path to quenlark-cli>
set -euo pipefail
CLI="${1:?path to quenlark-cli}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
export HOME="$WORK/home" XDG_DATA_HOME="$WORK/home/.local/share"
mkdir -p "$HOME"
export DATABASE_URL="sqlite://$WORK/data.db"
DB="$WORK/data.db"
cd "$WORK"
failures=0

# run ARGS...: sets OUT, ERR and STATUS.
run() {
  set +e
  "$CLI" "$@" >"$WORK/out" 2>"$WORK/err"
  STATUS=$?
  set -e
  OUT="$(cat "$WORK/out")"
  ERR="$(cat "$WORK/err")"
}

fail() {
  echo "FAIL: $*" >&2
  echo "  status: $STATUS" >&2
  echo "  stdout: $OUT" >&2
  echo "  stderr: $ERR" >&2
  failures=$((failures + 1))
}

# ok ARGS...: runs and expects success with nothing on standard error.
ok() {
  run "$@"
  [ "$STATUS" -eq 0 ] && [ -z "$ERR" ] || fail "quenlark-cli $* should succeed"
}

# refused "TEXT" ARGS...: runs and expects status 1 with one line on standard error holding TEXT.
refused() {
  local want="$1"
  shift
  run "$@"
  [ "$STATUS" -eq 1 ] || fail "quenlark-cli $* should exit 1"
  [ "$(printf '%s\n' "$ERR" | wc -l)" -eq 1 ] || fail "quenlark-cli $* should write one line on stderr"
  [ -z "$OUT" ] || fail "quenlark-cli $* should write nothing on stdout"
  case "$ERR" in *"$want"*) ;; *) fail "quenlark-cli $*: stderr should hold '$want'" ;; esac
}

expect_out() {
  case "$OUT" in *"$1"*) ;; *) fail "stdout should hold '$1'" ;; esac
}

expect_no_out() {
  case "$OUT" in *"$1"*) fail "stdout should not hold '$1'" ;; *) ;; esac
}

expect_equal() {
  [ "$1" = "$2" ] || fail "expected '$2', got '$1'${3:+ ($3)}"
}

# sql "STATEMENT": the database's answer, through the sqlite3 shell.
sql() {
  sqlite3 "$DB" "$1"
}

# Every subcommand answers --help with its usage line.
help_works() {
  ok "$1" --help
  expect_out "Usage: quenlark-cli $1"
}

finish() {
  if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
}

#!/usr/bin/env bash
# Two machines, each a Quenlark database of its own driven by the real quenlark-cli, with sync on
# for the folder its own Syncthing daemon shares with the other's:
# - a task added, a timer started and stopped on one show on the other within 30 s;
# - a task renamed on both while the link is down ends with the later rename's name on both
#   once the link is up again, whichever machine renamed last.
#   tests/sync/cli-sync.test.sh <path to quenlark-cli>
set -euo pipefail
CLI="$(realpath "${1:?path to quenlark-cli}")"
# shellcheck source=syncthing.sh
source "$(dirname "${BASH_SOURCE[0]}")/syncthing.sh"

# The most a change may take from one machine's database to the other's.
CARRY_S=30

# on NAME ARGS...: quenlark-cli on machine NAME's database; sets OUT and fails the test on a
# failure or anything on standard error.
on() {
    local name="$1" status=0
    shift
    local dir="$ST_WORK/$name/quenlark"
    (
        cd "$dir"
        HOME="$dir/home" XDG_DATA_HOME="$dir/home/.local/share" DATABASE_URL="sqlite://$dir/data.db" \
            "$CLI" "$@" >"$dir/out" 2>"$dir/err"
    ) || status=$?
    OUT="$(cat "$dir/out")"
    if [ "$status" -ne 0 ] || [ -s "$dir/err" ]; then
        echo "FAIL: on $name: quenlark-cli $* (status $status)" >&2
        echo "  stdout: $OUT" >&2
        echo "  stderr: $(cat "$dir/err")" >&2
        return 1
    fi
}

# sql NAME STATEMENT: machine NAME's database's answer, through the sqlite3 shell.
sql() { sqlite3 "$ST_WORK/$1/quenlark/data.db" "$2"; }

# synced NAME STATEMENT WANT: exchanges on machine NAME, then whether STATEMENT answers WANT.
synced() {
    on "$1" sync >/dev/null || return 1
    [ "$(sql "$1" "$2")" = "$3" ]
}

failures=0
# expect WHAT GOT WANT
expect() {
    if [ "$2" != "$3" ]; then
        echo "FAIL: $1: expected '$3', got '$2'" >&2
        failures=$((failures + 1))
    fi
}

# Shown when the test fails: what each machine's sync saw.
show_sync_status() {
    [ "$ST_STATUS" -ne 0 ] || return 0
    local name
    for name in "${ST_NAMES[@]}"; do
        [ -e "$ST_WORK/$name/quenlark/data.db" ] || continue
        echo "--- quenlark-cli sync status on $name" >&2
        if on "$name" sync status; then echo "$OUT" >&2; fi
        find "${ST_FOLDER[$name]}/Quenlark" -type f >&2 2>/dev/null || true
    done
}
st_on_exit show_sync_status

st_start alpha beta
for name in alpha beta; do mkdir -p "$ST_WORK/$name/quenlark/home"; done
for name in alpha beta; do on "$name" sync on "${ST_FOLDER[$name]}"; done

task_count() { echo "SELECT count(*) FROM tasks WHERE text = '$1'"; }
entries_of() {
    echo "SELECT e.created_at || ' to ' || coalesce(e.ended_at, 'running') || ': ' || coalesce(e.note, '-') FROM time_entries e
          JOIN tasks t ON t.id = e.task_id WHERE t.text = '$1' ORDER BY e.created_at"
}
# last_change_file NAME: the change file machine NAME wrote last, relative to its synced folder
# (Quenlark/<device uuid>/<seq, 12 digits>.qops).
last_change_file() {
    sql "$1" "SELECT printf('Quenlark/%s-%s-%s-%s-%s/%012d.qops', lower(substr(hex(device), 1, 8)),
              lower(substr(hex(device), 9, 4)), lower(substr(hex(device), 13, 4)), lower(substr(hex(device), 17, 4)),
              lower(substr(hex(device), 21)), next_seq - 1) FROM sync_device"
}
tracked() {
    echo "SELECT coalesce(group_concat(t.text || ' since ' || s.active_task_started_at), 'nothing')
          FROM sprints s JOIN tasks t ON t.id = s.active_task_id"
}

echo "== a task added, a timer started and stopped, carried within ${CARRY_S} s"
on alpha add "Carried across" --estimate 1.5
wait_until "$CARRY_S" "the task added on alpha shows on beta" synced beta "$(task_count "Carried across")" 1
echo "task alpha -> beta: ${WAITED} s"
expect "the estimate on beta" "$(sql beta "SELECT time_estimate_in_minutes FROM tasks WHERE text = 'Carried across'")" 90

on alpha start "Carried across"
on alpha sync
want="$(sql alpha "$(tracked)")"
case "$want" in "Carried across since "*) ;; *) expect "what alpha tracks" "$want" "Carried across since ..." ;; esac
wait_until "$CARRY_S" "the timer started on alpha runs on beta" synced beta "$(tracked)" "$want"
echo "running timer alpha -> beta: ${WAITED} s"

on alpha stop --note "first pass"
on alpha sync
want="$(sql alpha "$(entries_of "Carried across")")"
case "$want" in *" to 20"*": first pass") ;; *) expect "alpha's one stopped entry" "$want" "<start> to <end>: first pass" ;; esac
wait_until "$CARRY_S" "the timer stopped on alpha is an entry on beta" synced beta "$(entries_of "Carried across")" "$want"
echo "stopped timer alpha -> beta: ${WAITED} s"
expect "what beta tracks after the stop" "$(sql beta "$(tracked)")" nothing

on beta add "Answered from beta"
wait_until "$CARRY_S" "the task added on beta shows on alpha" synced alpha "$(task_count "Answered from beta")" 1
echo "task beta -> alpha: ${WAITED} s"

# A rename as any writer of the database makes it (there is no rename in the terminal; the next
# write or exchange records it).
rename() { sql "$1" "UPDATE tasks SET text = '$3' WHERE text = '$2'"; }

# renamed_while_apart FIRST SECOND OLD ROUND: with the link paused, FIRST renames task OLD and adds a
# task in the same change file, then SECOND renames OLD; once the link is up, both end with
# SECOND's name and FIRST's new task. Each side renames once, so the winner is the later stamp
# and not the device that happens to sort last.
renamed_while_apart() {
    local first="$1" second="$2" old="$3" round="$4"
    local first_name="Named on $first ($round)" second_name="Named on $second ($round)"
    local added="Added on $first while apart ($round)"
    echo "== renamed on $first, then on $second, while the link is down"
    st_pause alpha beta
    wait_until 10 "alpha drops beta" st_disconnected alpha beta
    wait_until 10 "beta sees alpha gone" st_disconnected beta alpha

    rename "$first" "$old" "$first_name"
    on "$first" add "$added"
    on "$first" sync
    rename "$second" "$old" "$second_name"
    # An exchange sends what was recorded before it; a write made with sqlite3 is recorded by
    # the first and leaves with the second.
    on "$second" sync
    on "$second" sync
    # Both renames are in change files in their own folders now, each indexed by its daemon, and
    # the link carries neither.
    local first_file second_file
    first_file="$(last_change_file "$first")"
    second_file="$(last_change_file "$second")"
    wait_until 20 "$first indexes $first_file" st_has_file "$first" "$first_file"
    wait_until 20 "$second indexes $second_file" st_has_file "$second" "$second_file"
    expect "$first's file on $second while apart" "$(test -e "${ST_FOLDER[$second]}/$first_file" && echo there || echo not)" not
    expect "$second's file on $first while apart" "$(test -e "${ST_FOLDER[$first]}/$second_file" && echo there || echo not)" not
    on "$first" sync
    on "$second" sync
    expect "$first's name while apart" "$(sql "$first" "$(task_count "$first_name")")" 1
    expect "$second's name while apart" "$(sql "$second" "$(task_count "$second_name")")" 1

    local resumed
    resumed="$(now_ms)"
    st_resume alpha beta
    wait_until "$CARRY_S" "$second's later rename reaches $first" synced "$first" "$(task_count "$second_name")" 1
    wait_until "$CARRY_S" "$first's file reaches $second" synced "$second" "$(task_count "$added")" 1
    echo "each applied the other's file within $(seconds_since "$resumed") s of the resume"
    on "$first" sync
    local name
    for name in alpha beta; do
        expect "$name holds the later name" "$(sql "$name" "$(task_count "$second_name")")" 1
        expect "$name holds no earlier name" "$(sql "$name" "$(task_count "$first_name")")" 0
    done
    expect "the task names" "$(sql beta "$(task_names)")" "$(sql alpha "$(task_names)")"
    # The renamed task keeps its entries, the stopped timer among them, the same on both.
    expect "the renamed task's entries" "$(sql beta "$(entries_of "$second_name")")" "$(sql alpha "$(entries_of "$second_name")")"
    expect "the renamed task's entries on alpha" "$(sql alpha "$(entries_of "$second_name")" | wc -l)" 1
}
task_names() { echo "SELECT group_concat(text, ', ') FROM (SELECT text FROM tasks ORDER BY text)"; }

renamed_while_apart alpha beta "Carried across" "first round"
renamed_while_apart beta alpha "Named on beta (first round)" "second round"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "all checks passed"

#!/usr/bin/env bash
# Two machines, each a Quenlark database of its own driven by the real quenlark-cli, with sync on
# for the folder its own Syncthing daemon shares with the other's:
# - a task added, a timer started and stopped on one show on the other within 30 s;
# - a task renamed on both while the link is down ends with the later rename's name on both
#   once the link is up again.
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
    echo "SELECT e.created_at || ' ' || e.ended_at || ' ' || coalesce(e.note, '-') FROM time_entries e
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
wait_until "$CARRY_S" "the timer started on alpha runs on beta" synced beta "$(tracked)" "$want"
echo "running timer alpha -> beta: ${WAITED} s"

on alpha stop --note "first pass"
on alpha sync
want="$(sql alpha "$(entries_of "Carried across")")"
expect "alpha's stopped entry" "$(echo "$want" | wc -l)" 1
wait_until "$CARRY_S" "the timer stopped on alpha is an entry on beta" synced beta "$(entries_of "Carried across")" "$want"
echo "stopped timer alpha -> beta: ${WAITED} s"
expect "what beta tracks after the stop" "$(sql beta "$(tracked)")" nothing

on beta add "Answered from beta"
wait_until "$CARRY_S" "the task added on beta shows on alpha" synced alpha "$(task_count "Answered from beta")" 1
echo "task beta -> alpha: ${WAITED} s"

echo "== renamed on both while the link is down, the later rename wins on both once it is up"
st_pause alpha beta
wait_until 10 "alpha drops beta" st_disconnected alpha beta
wait_until 10 "beta sees alpha gone" st_disconnected beta alpha

# A rename as any writer of the database makes it (the next write or exchange records it), each
# exported at once, beta's second. Alpha also adds a task, in the same change file as its rename,
# so beta can be seen to have taken that file in.
rename() { sql "$1" "UPDATE tasks SET text = '$3' WHERE text = '$2'"; }
rename alpha "Carried across" "Named on alpha"
on alpha add "Added on alpha while apart"
on alpha sync
rename beta "Carried across" "Named on beta"
on beta sync
# Both renames are in change files in their own folders now, each indexed by its daemon, and the
# link carries neither.
alpha_file="$(last_change_file alpha)"
beta_file="$(last_change_file beta)"
wait_until 20 "alpha indexes $alpha_file" st_has_file alpha "$alpha_file"
wait_until 20 "beta indexes $beta_file" st_has_file beta "$beta_file"
expect "alpha's file on beta while apart" "$(test -e "${ST_FOLDER[beta]}/$alpha_file" && echo there || echo not)" not
expect "beta's file on alpha while apart" "$(test -e "${ST_FOLDER[alpha]}/$beta_file" && echo there || echo not)" not
on alpha sync
on beta sync
expect "alpha's name while apart" "$(sql alpha "$(task_count "Named on alpha")")" 1
expect "beta's name while apart" "$(sql beta "$(task_count "Named on beta")")" 1

st_resume alpha beta
wait_until 20 "alpha and beta connect again" st_connected alpha beta
wait_until "$CARRY_S" "beta's later rename reaches alpha" synced alpha "$(task_count "Named on beta")" 1
echo "converged on alpha ${WAITED} s after the link was up"
wait_until "$CARRY_S" "alpha's file reaches beta" synced beta "$(task_count "Added on alpha while apart")" 1
echo "alpha's file applied on beta ${WAITED} s after the link was up"
on alpha sync
for name in alpha beta; do
    expect "$name's task names" "$(sql "$name" "SELECT group_concat(text, ', ') FROM (SELECT text FROM tasks ORDER BY text)")" \
        "Added on alpha while apart, Answered from beta, Named on beta"
done
# Both machines hold the same entries of the renamed task, the stopped timer among them.
expect "the entries after the rename" "$(sql beta "$(entries_of "Named on beta")")" "$(sql alpha "$(entries_of "Named on beta")")"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "all checks passed"

# shellcheck shell=bash
# Sourced by the sync tests: real Syncthing daemons on 127.0.0.1 that share one folder, started
# and stopped by the test. Each daemon has its own home (keys, config, index), listen port, GUI
# port and API key, all chosen at run time; they find each other only by tcp://127.0.0.1:<port>
# (no discovery, relays, NAT, usage reports, upgrades or crash reports), so nothing leaves the
# machine and runs in parallel do not meet.
#
#   source tests/sync/syncthing.sh
#   st_start alpha beta              # two daemons paired, sharing folder "quenlark"
#   echo hi > "${ST_FOLDER[alpha]}/x"
#   wait_until 10 "x arrives" test -f "${ST_FOLDER[beta]}/x"
#   st_pause alpha beta; ...; st_resume alpha beta
#
# Every daemon is stopped when the sourcing script exits, however it exits; each is also started
# with a parent-death signal, so one whose test was killed outright stops with it. (Syncthing
# runs as a monitor process and a child, also with --no-restart; the monitor stops the child
# on SIGTERM, so that is the signal, where SIGKILL would leave the child running.)
set -euo pipefail

command -v syncthing >/dev/null || { echo "syncthing is not installed (scripts/install-deps.sh all)" >&2; exit 1; }

ST_HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ST_WORK="$(mktemp -d "${TMPDIR:-/tmp}/quenlark-sync.XXXXXX")"
ST_FOLDER_ID=quenlark
# The full rescan behind the watcher: a change the watcher missed still travels within it.
ST_RESCAN_S="${ST_RESCAN_S:-10}"
declare -A ST_ID ST_HOME ST_FOLDER ST_GUI ST_KEY ST_PORT ST_PID
ST_NAMES=()
ST_CLEANUPS=()

st_cleanup() {
    local status=$? name pid hook alive pids=()
    # shellcheck disable=SC2034 # read by the hooks
    ST_STATUS=$status
    for hook in "${ST_CLEANUPS[@]}"; do "$hook" || true; done
    # Each daemon is a monitor process and the syncthing it runs; a stopped monitor stops its
    # child, and whatever is still there after 5 s is killed, child first.
    for name in "${ST_NAMES[@]}"; do
        pid="${ST_PID[$name]:-}"
        [ -n "$pid" ] || continue
        mapfile -t -O "${#pids[@]}" pids < <(pgrep -P "$pid" || true)
        pids+=("$pid")
        kill "$pid" 2>/dev/null || true
    done
    for _ in $(seq 50); do
        alive=0
        for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && alive=1; done
        [ "$alive" -eq 1 ] || break
        sleep 0.1
    done
    for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
    for name in "${ST_NAMES[@]}"; do wait "${ST_PID[$name]:-}" 2>/dev/null || true; done
    if [ "$status" -ne 0 ]; then
        for name in "${ST_NAMES[@]}"; do
            echo "--- syncthing $name (last lines of its log)" >&2
            tail -n 30 "${ST_HOME[$name]}/syncthing.log" >&2 2>/dev/null || true
        done
    fi
    # ST_KEEP=1 keeps the homes, folders and logs to look at.
    if [ "${ST_KEEP:-}" = 1 ]; then echo "kept: $ST_WORK" >&2; else rm -rf "$ST_WORK"; fi
    exit "$status"
}
trap st_cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# st_on_exit FUNCTION: runs FUNCTION before the daemons are stopped (the test's own clean-up,
# or what to show of a failure: ST_STATUS is the status the test exits with).
st_on_exit() { ST_CLEANUPS+=("$1"); }

# wait_until SECONDS WHAT COMMAND...: runs COMMAND every 0.2 s until it succeeds; fails the test,
# naming WHAT, when SECONDS pass first. Sets WAITED to the seconds it took.
wait_until() {
    local seconds="$1" what="$2"
    shift 2
    local start
    start="$(now_ms)"
    while :; do
        if "$@"; then
            # shellcheck disable=SC2034 # read by the tests
            WAITED="$(seconds_since "$start")"
            return 0
        fi
        if [ $(($(now_ms) - start)) -gt $((seconds * 1000)) ]; then
            echo "FAIL: $what: not within ${seconds} s" >&2
            return 1
        fi
        sleep 0.2
    done
}

# wait_until_quietly SECONDS COMMAND...: wait_until without the failure's message, for a check
# that something does not happen within a while (its status: whether it happened).
wait_until_quietly() {
    local seconds="$1"
    shift
    wait_until "$seconds" "" "$@" 2>/dev/null
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# seconds_since MS: the seconds since now_ms answered MS, to a tenth.
seconds_since() {
    local ms=$(($(now_ms) - $1))
    echo "$((ms / 1000)).$(((ms % 1000) / 100))"
}

# free_ports N: N TCP ports on 127.0.0.1 that nothing listens on now, all different, and below
# the range the kernel picks outgoing ports from: one daemon's dial could otherwise be given the
# port another is about to listen on, and that one would never hear its peer.
free_ports() {
    python3 - "$1" <<'EOF'
import random, socket, sys
try:
    with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
        first_ephemeral = int(f.read().split()[0])
except OSError:
    first_ephemeral = 32768
low, high = 10000, max(10001, first_ephemeral - 1)
held = []
while len(held) < int(sys.argv[1]):
    s = socket.socket()
    try:
        s.bind(("127.0.0.1", random.randint(low, high)))
    except OSError:
        s.close()
        continue
    held.append(s)
print(" ".join(str(s.getsockname()[1]) for s in held))
EOF
}

# st_rest NAME METHOD PATH [JSON]: the REST answer of daemon NAME; fails on an HTTP error.
st_rest() {
    local name="$1" method="$2" path="$3" body="${4:-}"
    local args=(-sS --fail --max-time 10 -X "$method" -H "X-API-Key: ${ST_KEY[$name]}")
    [ -n "$body" ] && args+=(-H "Content-Type: application/json" --data "$body")
    curl "${args[@]}" "http://127.0.0.1:${ST_GUI[$name]}$path"
}

# st_json NAME PATH PYTHON_EXPRESSION: evaluates the expression on the GET answer (as `r`).
st_json() {
    local answer
    answer="$(st_rest "$1" GET "$2" 2>/dev/null)" || return 1
    python3 -c 'import json, sys; r = json.loads(sys.argv[1]); print(eval(sys.argv[2]))' "$answer" "$3"
}

st_up() { st_rest "$1" GET /rest/system/ping >/dev/null 2>&1; }

# st_connected NAME PEER: whether daemon NAME has a live connection to PEER.
st_connected() {
    [ "$(st_json "$1" /rest/system/connections "r['connections']['${ST_ID[$2]}']['connected']")" = True ]
}
st_disconnected() {
    [ "$(st_json "$1" /rest/system/connections "r['connections']['${ST_ID[$2]}']['connected']")" = False ]
}

# st_folder_idle NAME: the shared folder is scanned and has nothing left to pull.
st_folder_idle() {
    [ "$(st_json "$1" "/rest/db/status?folder=$ST_FOLDER_ID" "r['state']")" = idle ]
}

# st_has_file NAME PATH: daemon NAME has indexed PATH (relative to the folder) as it is now.
st_has_file() {
    [ "$(st_json "$1" "/rest/db/file?folder=$ST_FOLDER_ID&file=$2" "not r['local']['deleted']")" = True ]
}

# st_sockets NAME: every socket daemon NAME (its monitor and its child) holds, one a line:
# "tcp LOCAL REMOTE".
st_sockets() {
    local pid="${ST_PID[$1]}" children
    children="$(pgrep -P "$pid" | tr '\n' ' ')"
    # shellcheck disable=SC2086 # one pid a word
    python3 "$ST_HERE/syncthing_sockets.py" "$pid" $children
}

# st_start NAME...: starts one daemon per name, each introduced to all the others and sharing
# the folder ST_FOLDER[NAME] (send and receive, watched, rescanned every ST_RESCAN_S s); returns
# once all are up and connected to each other.
st_start() {
    local names=("$@") name peer i ports
    read -r -a ports <<<"$(free_ports $((2 * ${#names[@]})))"
    i=0
    for name in "${names[@]}"; do
        ST_NAMES+=("$name")
        ST_HOME[$name]="$ST_WORK/$name/home"
        ST_FOLDER[$name]="$ST_WORK/$name/folder"
        ST_PORT[$name]="${ports[$i]}"
        ST_GUI[$name]="${ports[$((i + 1))]}"
        ST_KEY[$name]="$(python3 -c 'import secrets; print(secrets.token_urlsafe(24))')"
        i=$((i + 2))
        mkdir -p "${ST_FOLDER[$name]}/.stfolder"
        syncthing generate --home="${ST_HOME[$name]}" --no-default-folder --skip-port-probing \
            >"$ST_WORK/$name/generate.log" 2>&1
        ST_ID[$name]="$(syncthing --home="${ST_HOME[$name]}" --device-id)"
    done
    # Each daemon dials only the peers named after it, at tcp://127.0.0.1:<port>, and answers the
    # ones before it: two daemons dialling each other at the same moment can both stall in the
    # protocol's hello until its 20 s timeout (Syncthing 1.19, about one pairing in twenty-five).
    local earlier
    for name in "${names[@]}"; do
        local peer_args=()
        earlier=1
        for peer in "${names[@]}"; do
            if [ "$peer" = "$name" ]; then earlier=0; continue; fi
            if [ "$earlier" -eq 1 ]; then
                peer_args+=("${ST_ID[$peer]}" "$peer" -)
            else
                peer_args+=("${ST_ID[$peer]}" "$peer" "${ST_PORT[$peer]}")
            fi
        done
        python3 "$ST_HERE/syncthing_config.py" "${ST_HOME[$name]}/config.xml" "$name" "${ST_PORT[$name]}" \
            "${ST_GUI[$name]}" "${ST_KEY[$name]}" "$ST_FOLDER_ID" "${ST_FOLDER[$name]}" "$ST_RESCAN_S" \
            "${peer_args[@]}"
    done
    for name in "${names[@]}"; do
        HOME="$ST_WORK/$name" STNODEFAULTFOLDER=1 STNOUPGRADE=1 STNORESTART=1 \
            setpriv --pdeathsig TERM -- syncthing serve --home="${ST_HOME[$name]}" --no-browser \
            --no-restart --no-upgrade --logflags=3 >"${ST_HOME[$name]}/syncthing.log" 2>&1 &
        ST_PID[$name]=$!
    done
    for name in "${names[@]}"; do
        wait_until 20 "syncthing $name answers on 127.0.0.1:${ST_GUI[$name]}" st_up "$name"
    done
    for name in "${names[@]}"; do
        for peer in "${names[@]}"; do
            [ "$peer" = "$name" ] && continue
            wait_until 20 "syncthing $name connects to $peer" st_connected "$name" "$peer"
        done
    done
}

# st_pause NAME [PEER] / st_resume NAME [PEER]: daemon NAME stops talking to PEER (every peer
# when none is named), or takes up with it again, as a user pausing a remote device in the GUI;
# the peer sees the link go down and its dials refused.
st_pause() { st_rest "$1" POST "/rest/system/pause${2:+?device=${ST_ID[$2]}}" >/dev/null; }
st_resume() { st_rest "$1" POST "/rest/system/resume${2:+?device=${ST_ID[$2]}}" >/dev/null; }

# st_scan NAME: asks daemon NAME to rescan the folder now instead of waiting for its watcher.
st_scan() { st_rest "$1" POST "/rest/db/scan?folder=$ST_FOLDER_ID" >/dev/null; }

#!/usr/bin/env bash
# The harness itself, before anything of ours rides on it: two daemons pair, hold no socket off
# loopback, carry a plain file each way within seconds, and a paused link carries nothing until
# it is resumed.
#   tests/sync/syncthing-harness.test.sh
set -euo pipefail
# shellcheck source=syncthing.sh
source "$(dirname "${BASH_SOURCE[0]}")/syncthing.sh"

st_start alpha beta
echo "paired: alpha ${ST_ID[alpha]:0:7} on :${ST_PORT[alpha]}, beta ${ST_ID[beta]:0:7} on :${ST_PORT[beta]}"

same_file() { [ -f "$2" ] && cmp -s "$1" "$2"; }

# Both ways, each a file in a new sub-folder (as Quenlark writes its device folders).
mkdir -p "${ST_FOLDER[alpha]}/from-alpha"
echo "written on alpha" >"${ST_FOLDER[alpha]}/from-alpha/one.txt"
wait_until 20 "a file written on alpha reaches beta" \
    same_file "${ST_FOLDER[alpha]}/from-alpha/one.txt" "${ST_FOLDER[beta]}/from-alpha/one.txt"
echo "alpha -> beta: ${WAITED} s"

mkdir -p "${ST_FOLDER[beta]}/from-beta"
echo "written on beta" >"${ST_FOLDER[beta]}/from-beta/one.txt"
wait_until 20 "a file written on beta reaches alpha" \
    same_file "${ST_FOLDER[beta]}/from-beta/one.txt" "${ST_FOLDER[alpha]}/from-beta/one.txt"
echo "beta -> alpha: ${WAITED} s"

# A file changed in place travels too (a device folder's device.json is rewritten so).
echo "changed on alpha" >"${ST_FOLDER[alpha]}/from-alpha/one.txt"
wait_until 20 "a file changed on alpha reaches beta" \
    same_file "${ST_FOLDER[alpha]}/from-alpha/one.txt" "${ST_FOLDER[beta]}/from-alpha/one.txt"
echo "alpha -> beta, changed: ${WAITED} s"

# Loopback only: no discovery, relay, NAT, STUN, usage report or upgrade check opened a socket
# anywhere else (nor any UDP socket), and each listens where it was told to.
for name in alpha beta; do
    sockets="$(st_sockets "$name")"
    strays="$(grep -Ev '^tcp 127\.0\.0\.1:[0-9]+ (127\.0\.0\.1:[0-9]+|0\.0\.0\.0:0)$' <<<"$sockets" || true)"
    [ -z "$strays" ] || { echo "FAIL: $name holds sockets off loopback: $strays" >&2; exit 1; }
    for port in "${ST_PORT[$name]}" "${ST_GUI[$name]}"; do
        grep -qx "tcp 127.0.0.1:$port 0.0.0.0:0" <<<"$sockets" ||
            { echo "FAIL: $name does not listen on 127.0.0.1:$port: $sockets" >&2; exit 1; }
    done
done
echo "sockets: loopback only"

# Paused on alpha, the side that dials: the link goes down, and what either side has taken in
# stays there. (A paused device that dials anyway is turned away only after the TLS handshake,
# so it may show as connected for a moment; pausing on both sides leaves both waiting out a
# back-off once resumed: 5 to over 30 s here, against 0.1 s.)
st_pause alpha beta
wait_until 10 "alpha drops beta" st_disconnected alpha beta
wait_until 10 "beta sees alpha gone" st_disconnected beta alpha
echo "held while paused" >"${ST_FOLDER[alpha]}/from-alpha/two.txt"
echo "held while paused" >"${ST_FOLDER[beta]}/from-beta/two.txt"
wait_until 20 "alpha indexes its new file" st_has_file alpha from-alpha/two.txt
wait_until 20 "beta indexes its new file" st_has_file beta from-beta/two.txt
crossed() { [ -e "${ST_FOLDER[beta]}/from-alpha/two.txt" ] || [ -e "${ST_FOLDER[alpha]}/from-beta/two.txt" ]; }
# Arrival would take well under this on a working link (see above); nothing may come.
if wait_until_quietly 3 crossed; then
    echo "FAIL: a file crossed a paused link" >&2
    exit 1
fi
st_disconnected alpha beta || { echo "FAIL: a paused alpha took beta back" >&2; exit 1; }

st_resume alpha beta
wait_until 20 "alpha and beta connect again" st_connected alpha beta
wait_until 20 "the held file reaches beta once resumed" \
    same_file "${ST_FOLDER[alpha]}/from-alpha/two.txt" "${ST_FOLDER[beta]}/from-alpha/two.txt"
wait_until 20 "the held file reaches alpha once resumed" \
    same_file "${ST_FOLDER[beta]}/from-beta/two.txt" "${ST_FOLDER[alpha]}/from-beta/two.txt"
echo "held files arrived ${WAITED} s after the link was up"
echo "all checks passed"

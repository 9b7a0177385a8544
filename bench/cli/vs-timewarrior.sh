#!/usr/bin/env bash
# The terminal beside Timewarrior on the same 100,000 intervals: `quenlark-cli status`, `start`
# and `stop` against `timew`, `timew start` and `timew stop`, each a whole process. Both stores
# hold the same intervals (25 minutes every 30 for about 3.4 years up to an hour ago, on 2,000
# tasks, the task's name the interval's tag). Prints the median wall time of each and the ratio; no limits
# are checked.
#   bench/cli/vs-timewarrior.sh [build folder] [runs]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
runs="${2:-31}"
command -v timew >/dev/null || { echo "timewarrior is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
cmake --build "$build" --target quenlark-cli >/dev/null
cli="$build/cli/quenlark-cli"
work="$(mktemp -d /tmp/quenlark-vs-timew-XXXXXX)"
[ -n "${KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share"
export DATABASE_URL="sqlite://$work/data.db" TIMEWARRIORDB="$work/timewarrior"
mkdir -p "$HOME" "$TIMEWARRIORDB/data"
printf 'verbose = no\n' > "$TIMEWARRIORDB/timewarrior.cfg"
cd "$work"
"$cli" status >/dev/null  # the schema and the current sprint

python3 - "$work/data.db" "$TIMEWARRIORDB/data" <<'PY'
import random, sqlite3, sys, time
db, data = sys.argv[1], sys.argv[2]
INTERVALS, TASKS = 100_000, 2_000
FIRST = (int(time.time()) // 3600 - 1) * 3600 - INTERVALS * 1800  # the last ends over an hour ago
c = sqlite3.connect(db, isolation_level=None)
c.execute("PRAGMA foreign_keys = ON")
c.execute("BEGIN")
sprint = c.execute("SELECT id FROM sprints WHERE is_current ORDER BY id DESC LIMIT 1").fetchone()[0]
ids = [c.execute("INSERT INTO tasks (sprint_id, text, `order`) VALUES (?, ?, ?)", (sprint, f"Task {n}", n)).lastrowid
       for n in range(TASKS)]
rng = random.Random(11)
months = {}
stored = lambda t: time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(t))
timew = lambda t: time.strftime("%Y%m%dT%H%M%SZ", time.gmtime(t))
for i in range(INTERVALS):
    start = FIRST + i * 1800
    end = start + 1500
    task = rng.randrange(TASKS)
    c.execute("INSERT INTO time_entries (task_id, created_at, ended_at) VALUES (?, ?, ?)", (ids[task], stored(start), stored(end)))
    months.setdefault(time.strftime("%Y-%m", time.gmtime(start)), []).append(
        f'inc {timew(start)} - {timew(end)} # "Task {task}"\n')
c.execute("COMMIT")
c.execute("PRAGMA wal_checkpoint(TRUNCATE)")
for month, lines in months.items():
    with open(f"{data}/{month}.data", "w") as f:
        f.writelines(lines)
PY

python3 - "$cli" "$runs" <<'PY'
import os, statistics, subprocess, sys, time
cli, runs = sys.argv[1], int(sys.argv[2])
def timed(argv):
    t0 = time.perf_counter()
    done = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    t1 = time.perf_counter()
    if done.returncode != 0:
        sys.exit(f"{' '.join(argv)} failed: {done.stderr.decode().strip()}")
    return (t1 - t0) * 1000
ours = {"status": [], "start": [], "stop": []}
theirs = {"status": [], "start": [], "stop": []}
# Interleaved, so a busy moment of the machine falls on both alike.
# Timewarrior counts in whole seconds and refuses a stop in the second of its start, so the
# status is timed in between; it is timed while a task is tracked, as a user reads it.
for r in range(runs):
    ours["start"].append(timed([cli, "start", "Task 7"]))
    theirs["start"].append(timed(["timew", "start", "Task 7"]))
    started = time.monotonic()
    for _ in range(3):
        ours["status"].append(timed([cli, "status"]))
        theirs["status"].append(timed(["timew"]))
    time.sleep(max(0.0, 1.1 - (time.monotonic() - started)))
    ours["stop"].append(timed([cli, "stop"]))
    theirs["stop"].append(timed(["timew", "stop"]))
load = os.getloadavg()
print(f"quenlark-cli beside timew {subprocess.run(['timew', '--version'], capture_output=True, text=True).stdout.strip()}, "
      f"100,000 intervals each, median wall time of {runs} runs (load average {load[0]:.2f} {load[1]:.2f} {load[2]:.2f})")
print(f"  {'':8} {'quenlark-cli':>14} {'timew':>10} {'ratio':>8} {'runs':>6}")
for name in ("status", "start", "stop"):
    a, b = statistics.median(ours[name]), statistics.median(theirs[name])
    print(f"  {name:8} {a:11.2f} ms {b:7.2f} ms {a / b:7.2f}x {len(ours[name]):6}")
PY

#!/usr/bin/env bash
# One month's report beside Timewarrior's `timew summary` over the same 100,000 intervals.
# Installs Timewarrior (Debian package) when it is missing; the test command never needs it.
#   bench/core/timew_compare.sh [build folder] [repetitions]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build}"
if ! command -v timew >/dev/null; then
  if [ "$(id -u)" -ne 0 ]; then echo "timewarrior is missing: install it as root (apt-get install timewarrior)" >&2; exit 1; fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends timewarrior
fi
cmake --build "$build" --target quenlark_report_once quenlark_timew_bench
"$build/bench/core/quenlark_timew_bench" "$build/bench/core/quenlark_report_once" "${2:-11}"

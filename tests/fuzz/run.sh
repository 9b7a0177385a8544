#!/usr/bin/env bash
# Builds the dispatch fuzzer with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer
# on the core as well as the target) and runs it for the given number of seconds (default 300).
#   tests/fuzz/run.sh [seconds] [build folder]
# Findings are written as crash-* files into the build folder; the corpus is kept there too.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
seconds="${1:-300}"
build="${2:-$root/build-fuzz}"
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1"
cmake -S "$root" -B "$build" -G Ninja -DQUENLARK_CORE_ONLY=ON -DQUENLARK_BUILD_BENCHMARKS=OFF \
  -DQUENLARK_BUILD_FUZZERS=ON -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
cmake --build "$build" --target quenlark_dispatch_fuzz
mkdir -p "$build/fuzz-corpus"
cd "$build"
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ./tests/fuzz/quenlark_dispatch_fuzz -max_total_time="$seconds" -max_len=4096 -timeout=20 \
  -print_final_stats=1 "$build/fuzz-corpus"

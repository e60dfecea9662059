#!/usr/bin/env bash
# Builds the libFuzzer target over the program's event sequences with clang (build-fuzz/) and
# runs it for the given number of seconds (default 600), keeping its corpus in fuzz-corpus/.
#
#   tools/fuzz.sh [SECONDS] [extra libFuzzer flags...]
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
seconds=${1:-600}
(($#)) && shift
rosette_ensure_packages "${ROSETTE_BUILD_PACKAGES[@]}" "${ROSETTE_TEST_BUILD_PACKAGES[@]}" \
  clang libclang-rt-14-dev
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DROSETTE_FUZZ=ON -DROSETTE_TESTS=ON -DROSETTE_BENCH=OFF >/dev/null
cmake --build build-fuzz --target event_sequence_fuzz
mkdir -p fuzz-corpus
exec build-fuzz/tests/fuzz/event_sequence_fuzz fuzz-corpus -max_total_time="$seconds" \
  -max_len=1024 "$@"

#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test.
#   Scripts/test.sh              normal build in build/
#   Scripts/test.sh --sanitize   address and undefined-behaviour sanitizers in build-asan/
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build
extra=()
if [ "${1:-}" = "--sanitize" ]; then
  build_dir=build-asan
  extra=(-DLOREWICK_SANITIZE=ON -DLOREWICK_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug)
fi

bash Scripts/install-deps.sh
cmake -S . -B "$build_dir" -G Ninja "${extra[@]}"
cmake --build "$build_dir" -j "$(nproc)"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)"

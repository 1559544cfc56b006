#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, build-fuzz/), writes their seed corpora and runs each target for
# the given number of seconds (default 12). Fails on any crash, leak, hang or sanitizer report; the
# input that caused it is left in build-fuzz/artifacts/.
#   Scripts/fuzz.sh [seconds-per-target] [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-12}"
shift || true

bash Scripts/install-deps.sh
build_dir=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLOREWICK_FUZZ=ON -DLOREWICK_BENCHMARKS=OFF
cmake --build "$build_dir" -j "$(( $(nproc) < 6 ? $(nproc) : 6 ))" --target fuzzers

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for src in Tests/Fuzz/Fuzz*.cpp; do
    targets+=("$(basename "$src" .cpp)")
  done
fi

rm -rf "$build_dir/seeds"
"$build_dir/Tests/Fuzz/FuzzSeeds" "$build_dir/seeds"
mkdir -p "$build_dir/artifacts"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
failed=()
for target in "${targets[@]}"; do
  corpus="$build_dir/corpus/$target"
  mkdir -p "$corpus"
  echo "== $target: ${seconds} s"
  # The corpus folder keeps what earlier runs found; the seeds are read but never changed.
  log="$build_dir/logs/$target.log"
  mkdir -p "$build_dir/logs"
  dict=()
  [ -f "Tests/Fuzz/$target.dict" ] && dict=(-dict="Tests/Fuzz/$target.dict")
  if "$build_dir/Tests/Fuzz/$target" "$corpus" "$build_dir/seeds/$target" "${dict[@]}" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$build_dir/artifacts/$target-" >"$log" 2>&1; then
    grep -E '^(#[0-9]+.*DONE|Done |stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || tail -n 5 "$log"
  else
    tail -n 200 "$log"
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzzing found faults in: ${failed[*]} (inputs in $build_dir/artifacts/)" >&2
  exit 1
fi
echo "Fuzzing: no faults in ${targets[*]}"

#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test.
#   Scripts/test.sh              normal build in build/
#   Scripts/test.sh --sanitize   address and undefined-behaviour sanitizers in build-asan/
# JOBS sets how many compilers and tests run at once (default: one per processor).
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
jobs="${JOBS:-$(nproc)}"
cmake --build "$build_dir" -j "$jobs"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs"

# Root may read and write any folder, so the tests of refused and read-only folders skip themselves or prove
# little as root, which is how CI runs. As root, run the core tests once more as an unprivileged user.
if [ "$(id -u)" = 0 ]; then
  user=nobody
  uid=$(id -u "$user")
  gid=$(id -g "$user")
  as_user() { setpriv --reuid="$uid" --regid="$gid" --clear-groups -- "$@"; }
  tests=$(cd "$build_dir" && pwd)/Tests/CorvaleCoreTests
  # The user needs to read the build tree and to pass through the folders above it (search permission
  # only: nothing above gets listed); a clone in /root, for one, is closed to others.
  chmod -R o+rX "$build_dir"
  if ! as_user test -x "$tests"; then
    folder=$(dirname "$(cd "$build_dir" && pwd)")
    while [ "$folder" != / ]; do
      chmod o+x "$folder"
      folder=$(dirname "$folder")
    done
  fi
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  chown "$uid:$gid" "$scratch"
  echo "Running the core tests again as $user (uid $uid)"
  (cd "$scratch" && HOME="$scratch" TMPDIR="$scratch" as_user "$tests")
fi

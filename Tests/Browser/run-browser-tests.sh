#!/usr/bin/env bash
# Runs the viewer's browser tests: run-browser-tests.sh <archive writer program> <build folder>.
# Exits 77 (skipped) only when node or chromium is missing; everything else that goes wrong fails.
set -euo pipefail
writer="$1"
out="$2"
here="$(cd "$(dirname "$0")" && pwd)"

if ! command -v node >/dev/null 2>&1; then
  echo "SKIPPED: browser tests need node (Debian package nodejs), which is not on PATH."
  exit 77
fi
if ! command -v chromium >/dev/null 2>&1; then
  echo "SKIPPED: browser tests need chromium (Debian package chromium), which is not on PATH."
  exit 77
fi
if [ ! -d "$here/node_modules/playwright-core" ]; then
  if ! command -v npm >/dev/null 2>&1; then
    echo "browser tests: node_modules is missing and npm is not on PATH (Debian package npm)." >&2
    exit 1
  fi
  (cd "$here" && npm ci --no-audit --no-fund)
fi

rm -rf "$out/archives" "$out/artifacts"
mkdir -p "$out/artifacts"
"$writer" "$out/archives"

export LOREWICK_ARCHIVES="$out/archives"
export LOREWICK_ARTIFACTS="$out/artifacts"
cd "$here"
node --test --test-reporter=spec ./*.test.mjs

#!/usr/bin/env bash
# Runs the end-to-end tests: run-end-to-end.sh <test program> <build folder> [test program arguments].
# The window tests run under a virtual X server; then the Chat Archive they exported is opened in Chromium
# through the browser tests' module. Exits 77 (skipped) only when Xvfb or Chromium (or node, which drives
# it) is missing; everything else that goes wrong fails.
set -euo pipefail
program="$1"
out="$2"
shift 2
here="$(cd "$(dirname "$0")" && pwd)"
browser="$(cd "$here/../../Browser" && pwd)"

skip() {
  echo "SKIPPED: the end-to-end tests need $1, which is not on PATH."
  exit 77
}
command -v Xvfb >/dev/null 2>&1 || skip "Xvfb (Debian package xvfb)"
command -v xvfb-run >/dev/null 2>&1 || skip "xvfb-run (Debian package xvfb)"
command -v xauth >/dev/null 2>&1 || skip "xauth (Debian package xauth), which xvfb-run uses"
command -v chromium >/dev/null 2>&1 || skip "chromium (Debian package chromium)"
command -v node >/dev/null 2>&1 || skip "node (Debian package nodejs)"
if [ ! -d "$browser/node_modules/playwright-core" ]; then
  if ! command -v npm >/dev/null 2>&1; then
    echo "end-to-end tests: $browser/node_modules is missing and npm is not on PATH (Debian package npm)." >&2
    exit 1
  fi
  (cd "$browser" && npm ci --no-audit --no-fund)
fi

artifacts="$out/e2e-artifacts"
export LOREWICK_E2E_WORK="$out/e2e-work"
rm -rf "$artifacts" "$LOREWICK_E2E_WORK"
mkdir -p "$artifacts"

# The program makes its scratch home in the work folder and runs in it (HOME, XDG_CONFIG_HOME, TMPDIR).
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$program" "$@"

record="$LOREWICK_E2E_WORK/opened-archive.json"
if [ ! -f "$record" ]; then
  echo "end-to-end tests: no Chat Archive was exported ($record is missing)." >&2
  exit 1
fi
LOREWICK_E2E_RECORD="$record" LOREWICK_ARTIFACTS="$artifacts" \
  node --test --test-reporter=spec "$here/exported-archive.e2e.mjs"

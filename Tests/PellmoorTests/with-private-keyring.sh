#!/bin/sh
# Runs a command inside a private D-Bus session whose secret service is a fresh gnome-keyring-daemon with its
# keyring in a throw-away home folder, so that tests never see or touch the user's own keyring. Without
# dbus-run-session or gnome-keyring-daemon the command runs as it is (and its secret-service tests skip).
# With --no-keyring the daemon has no keyring at all, as on a desktop where none was ever made: storing then
# needs the keyring's prompt, which cannot show (no display), so every save fails as when the user cancels.
#   with-private-keyring.sh [--no-keyring] COMMAND [ARGS...]
set -eu

mode=unlocked
if [ "${1:-}" = "--no-keyring" ]; then
  mode=none
  shift
fi

if [ "${LOREWICK_IN_PRIVATE_KEYRING:-}" = "" ]; then
  if ! command -v dbus-run-session >/dev/null 2>&1 || ! command -v gnome-keyring-daemon >/dev/null 2>&1; then
    echo "with-private-keyring: dbus-run-session or gnome-keyring-daemon is missing; running without a keyring" >&2
    exec "$@"
  fi
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/lorewick-keyring-XXXXXX")
  trap 'rm -rf "$scratch"' EXIT INT TERM
  mkdir -p "$scratch/home" "$scratch/run"
  chmod 700 "$scratch/run"
  # Without a keyring, nothing of the session (the prompter the bus would start included) sees a display.
  hide=""
  [ "$mode" = none ] && hide="-u DISPLAY -u WAYLAND_DISPLAY"
  status=0
  # shellcheck disable=SC2086
  env $hide HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/.local/share" \
    XDG_CONFIG_HOME="$scratch/home/.config" XDG_RUNTIME_DIR="$scratch/run" LOREWICK_IN_PRIVATE_KEYRING=$mode \
    dbus-run-session -- "$0" "$@" || status=$?
  exit "$status"
fi

# Inside the private session: a keyring daemon of our own, unlocked with a throw-away password, or with no
# keyring and no display for its prompt.
if [ "$LOREWICK_IN_PRIVATE_KEYRING" = none ]; then
  gnome-keyring-daemon --foreground --components=secrets >/dev/null 2>&1 &
  flag=no-keyring
else
  printf 'lorewick-test' | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  flag=1
fi
daemon=$!
status=0
LOREWICK_PRIVATE_KEYRING=$flag "$@" || status=$?
kill "$daemon" 2>/dev/null || true
wait "$daemon" 2>/dev/null || true
exit "$status"

#!/usr/bin/env bash
# Installs what is missing, builds Lorewick and starts it.
#
#   bash Scripts/run.sh               a demonstration home folder with two sample backups (written once, in
#                                     build/demo-home): a plain one and an encrypted one (password "lorewick")
#   bash Scripts/run.sh --real-home   your own home folder and its backups
#   bash Scripts/run.sh --home DIR    another home folder (its "Library/Application Support/MobileSync/Backup")
#
# The demonstration home is also the application's home for the run: its preferences, its default
# destination (build/demo-home/Desktop) and its backups all stay inside it.
set -euo pipefail
cd "$(dirname "$0")/.."

home_mode=demo
home_dir=""
while [ $# -gt 0 ]; do
  case "$1" in
    --real-home) home_mode=real ;;
    --home)
      [ $# -ge 2 ] || { echo "run.sh: --home needs a folder" >&2; exit 2; }
      home_mode=given
      home_dir="$2"
      shift
      ;;
    -h|--help)
      sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    *) echo "run.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done

bash Scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target Pellmoor SampleBackup

app=build/Sources/Pellmoor/Pellmoor
[ -x "$app" ] || { echo "run.sh: the build did not produce $app" >&2; exit 1; }

case "$home_mode" in
  real) home_dir="$HOME" ;;
  given) [ -d "$home_dir" ] || { echo "run.sh: $home_dir is not a folder" >&2; exit 2; } ;;
  demo)
    home_dir="$PWD/build/demo-home"
    backups="$home_dir/Library/Application Support/MobileSync/Backup"
    if [ ! -f "$home_dir/.samples-written" ]; then
      echo "Writing the sample backups into $backups"
      rm -rf "$backups"
      mkdir -p "$backups" "$home_dir/Desktop"
      build/Tools/SampleBackup "$backups/00008101-000A1B2C3D4E5F60" \
        --files 120 --file-size 20000 --messages 3000 --chats 12 >/dev/null
      build/Tools/SampleBackup "$backups/00008110-001122334455667A" \
        --encrypted --password lorewick --iterations 10000 \
        --files 80 --file-size 20000 --messages 2000 --chats 8 >/dev/null
      touch "$home_dir/.samples-written"
    fi
    ;;
esac

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display is available (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  echo "Lorewick is a desktop program: start it from a graphical session, or under a virtual X server," >&2
  echo "for example: xvfb-run -a bash Scripts/run.sh" >&2
  exit 1
fi

echo "Starting Lorewick with the home folder $home_dir"
if [ "$home_mode" = real ]; then
  exec "$app"
fi
HOME="$home_dir" XDG_CONFIG_HOME="$home_dir/.config" exec "$app"

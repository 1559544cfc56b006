#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing Lorewick needs; only what is missing.
# Run as root (or with sudo available).
set -euo pipefail

packages=(
  g++ make cmake ninja-build pkg-config git
  libsqlite3-dev libssl-dev libplist-dev nlohmann-json3-dev libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  chromium
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qt6-svg-dev
  qt6-translations-l10n
  qtkeychain-qt6-dev libgl-dev
  xvfb xauth dbus dbus-daemon dbus-x11 gnome-keyring libsecret-tools xdg-utils fonts-dejavu-core fonts-noto-color-emoji
  exfatprogs exfat-fuse fusefat dosfstools
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# Node.js may come from Debian (node and npm packaged apart) or from a vendor package that
# bundles npm; only add what is absent so the two never conflict.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

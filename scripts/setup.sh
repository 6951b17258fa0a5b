#!/usr/bin/env bash
# Installs what this machine lacks to build (setup.sh run) or to build and
# test (setup.sh test) Quillet: Debian packages with apt-get when root, else
# the one apt-get line to run; then the npm packages from the lock file.
# Quick and silent when nothing is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

profile=${1:-run}
# xdg-utils: a notebook's desktop launcher opens its quillet: link with xdg-open.
run_pkgs=(build-essential cmake pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev nlohmann-json3-dev
  libsecret-1-dev libsodium-dev libsoup-3.0-dev libgtest-dev librsvg2-bin fonts-noto-color-emoji
  fonts-liberation2 fonts-dejavu-core xdg-utils)
test_pkgs=(chromium xvfb xauth webkit2gtk-driver openbox wmctrl xdotool x11-utils x11-xserver-utils dbus dbus-x11
  gnome-keyring desktop-file-utils qpdf poppler-utils minisign openssl imagemagick
  clang-format clang-tidy clang libclang-rt-dev python3-gi gir1.2-gtk-3.0 gir1.2-atspi-2.0 at-spi2-core hicolor-icon-theme)

pkgs=("${run_pkgs[@]}")
[ "$profile" = test ] && pkgs+=("${test_pkgs[@]}")

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "Quillet needs these Debian packages. Run:"
    echo "  sudo apt-get install ${missing[*]}"
    exit 1
  fi
fi

if ! command -v node >/dev/null || ! node -e 'process.exit(+process.versions.node.split(".")[0] >= 20 ? 0 : 1)'; then
  echo "Quillet's interface build needs Node.js 20 or newer (with npm) on the PATH." >&2
  exit 1
fi

if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi

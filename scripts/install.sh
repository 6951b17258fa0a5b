#!/usr/bin/env bash
# Installs the built app as a desktop program, or removes it again.
#   scripts/install.sh install|uninstall     (PREFIX, DESTDIR, BUILD from the caller)
# Installs the binary, a desktop entry that also takes quillet: links, and
# the icon in the hicolor theme (the SVG and the PNG sizes rendered into
# build/icons), then refreshes the desktop and icon caches where their tools
# exist. Every file and folder it makes is listed in a manifest beside the
# files, so uninstall removes exactly those and nothing else.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
action=${1:?install or uninstall}
prefix=${PREFIX:-$HOME/.local}
dest=${DESTDIR:-}
build=${BUILD:-build/native}
case "$prefix" in /*) ;; *) echo "PREFIX must be an absolute path: $prefix" >&2; exit 1 ;; esac

{
  read -r app_id
  read -r title
} < <(node -e "const p = require(process.argv[1]); console.log(p.config.appId + '\n' + p.productName)" "$root/package.json")
share="$prefix/share"
manifest="$share/quillet/install-manifest"
apps_dir="$share/applications"
icons_dir="$share/icons/hicolor"

# Desktop-entry Exec quoting for a path: plain characters pass; anything
# else is quoted, with ", `, $ and \ escaped (the backslashes twice, as the
# value is unescaped once before the quotes are read) and % doubled.
exec_arg() {
  if [[ $1 =~ ^[A-Za-z0-9/._+-]+$ ]]; then
    printf '%s' "$1"
  else
    printf '"%s"' "$(printf '%s' "$1" | sed -e 's/\\/\\\\\\\\/g' -e 's/["`$]/\\\\&/g' -e 's/%/%%/g')"
  fi
}

# refresh_caches [existing]: with "existing", only caches already there.
refresh_caches() {
  if command -v update-desktop-database >/dev/null && [ -d "$dest$apps_dir" ] &&
    { [ -z "${1:-}" ] || [ -e "$dest$apps_dir/mimeinfo.cache" ]; }; then
    update-desktop-database -q "$dest$apps_dir" || true
  fi
  if command -v gtk-update-icon-cache >/dev/null && [ -d "$dest$icons_dir" ] &&
    { [ -z "${1:-}" ] || [ -e "$dest$icons_dir/icon-theme.cache" ]; }; then
    gtk-update-icon-cache -q -t -f "$dest$icons_dir" || true
  fi
}

listed=()
# Makes the folders a path needs, listing each one that was not there.
make_parents() {
  local dir=$1 missing=()
  while [ ! -d "$dest$dir" ]; do
    missing=("$dir" "${missing[@]}")
    dir=$(dirname "$dir")
  done
  for dir in "${missing[@]}"; do
    mkdir "$dest$dir"
    listed+=("d $dir")
  done
}

put() {  # put MODE SOURCE TARGET
  make_parents "$(dirname "$3")"
  install -m "$1" "$2" "$dest$3"
  listed+=("f $3")
}

do_install() {
  [ -x "$root/$build/quillet" ] || { echo "No app in $build; run make build first" >&2; exit 1; }
  [ -f "$dest$manifest" ] && do_uninstall
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT

  put 755 "$root/$build/quillet" "$prefix/bin/quillet"

  cat >"$tmp/$app_id.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Version=1.0
Name=$title
GenericName=Notebook
Comment=Write and keep notebooks
Exec=$(exec_arg "$prefix/bin/quillet") %u
Icon=$app_id
Terminal=false
Categories=Office;
MimeType=x-scheme-handler/quillet;
StartupNotify=true
ENTRY
  put 644 "$tmp/$app_id.desktop" "$apps_dir/$app_id.desktop"

  put 644 "$root/config/icons/$app_id.svg" "$icons_dir/scalable/apps/$app_id.svg"
  local png
  for png in "$root/build/icons"/*/"$app_id.png"; do
    [ -f "$png" ] || { echo "No rendered icons in build/icons; run make icons" >&2; exit 1; }
    local size
    size=$(basename "$(dirname "$png")")
    put 644 "$png" "$icons_dir/$size/apps/$app_id.png"
  done

  # Caches the refresh makes where there were none are ours to remove.
  local had_apps_cache=0 had_icon_cache=0
  [ -e "$dest$apps_dir/mimeinfo.cache" ] && had_apps_cache=1
  [ -e "$dest$icons_dir/icon-theme.cache" ] && had_icon_cache=1
  refresh_caches
  [ $had_apps_cache = 0 ] && [ -e "$dest$apps_dir/mimeinfo.cache" ] && listed+=("f $apps_dir/mimeinfo.cache")
  [ $had_icon_cache = 0 ] && [ -e "$dest$icons_dir/icon-theme.cache" ] && listed+=("f $icons_dir/icon-theme.cache")

  make_parents "$(dirname "$manifest")"
  listed+=("f $manifest")
  printf '%s\n' "${listed[@]}" >"$dest$manifest"
  echo "Installed $title in $dest$prefix"
}

do_uninstall() {
  [ -f "$dest$manifest" ] || { echo "Nothing installed in $dest$prefix (no $manifest)"; return 0; }
  local kind path dirs=()
  while read -r kind path; do
    case "$kind" in
      f) rm -f -- "$dest$path" ;;
      d) dirs=("$path" "${dirs[@]}") ;;
    esac
  done <"$dest$manifest"
  # Folders last, deepest first, and only when nothing else came to live in them.
  for path in "${dirs[@]}"; do rmdir -- "$dest$path" 2>/dev/null || true; done
  # A cache that was there before stays, without our entries.
  refresh_caches existing
  echo "Removed $title from $dest$prefix"
}

case "$action" in
  install) do_install ;;
  uninstall) do_uninstall ;;
  *) echo "usage: $0 install|uninstall" >&2; exit 1 ;;
esac

#!/usr/bin/env bash
# Browser and desktop tests: a private X server (with a window manager, which
# the tests start) and a private D-Bus session, so nothing of the user's
# desktop is touched. With file names, only those files run.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" != --inside ]; then
  exec dbus-run-session --dbus-daemon="$PWD/scripts/quiet-dbus-daemon.sh" -- xvfb-run -a -s "-screen 0 1920x1080x24" \
    "$0" --inside "$@"
fi
shift
# The accessibility bus, through which the tests read what a dialog's field
# shows before they type into it. Started here with its socket in a folder of
# its own: the one the session bus would start on demand puts its socket in
# ~/.cache/at-spi/bus, which every other run on this machine shares and takes
# over. It ends with this script.
a11y_dir=$(mktemp -d "${TMPDIR:-/tmp}/quillet-a11y.XXXXXX")
XDG_RUNTIME_DIR=$a11y_dir /usr/libexec/at-spi-bus-launcher --launch-immediately 2>/dev/null &
a11y=$!
trap 'kill "$a11y" 2>/dev/null; rm -rf "$a11y_dir"' EXIT
has_a11y_bus() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true'
}
for _ in $(seq 200); do
  has_a11y_bus && break
  kill -0 "$a11y" 2>/dev/null || break
  sleep 0.05
done
if ! has_a11y_bus; then
  echo "test-e2e.sh: the accessibility bus did not start (at-spi2-core)" >&2
  exit 1
fi
# The tests press keys through XTEST, and the server repeats a key it holds
# down past its repeat delay: on a busy machine a release that comes late
# would type that letter again into a path or a page.
xset r off

run() { npx vitest run --config vitest.e2e.config.ts --no-cache "$@"; }
if [ $# -gt 0 ]; then
  run "$@"
  exit
fi

# The desktop files run one at a time, since their windows take the keyboard
# focus. Headless Chromium opens no window, so the browser files run beside
# them: much of a file's time is the app waiting on its own timers, turns
# and start-up, which the other stream fills.
stream() {
  local name=$1
  shift
  run "$@" 2>&1 | sed -u "s/^/[$name] /"
  return "${PIPESTATUS[0]}"
}
stream browser .browser.test.ts &
browser=$!
desktop=0
stream desktop .desktop.test.ts install.test.ts || desktop=$?
status=0
wait "$browser" || status=$?
if [ "$desktop" -ne 0 ] || [ "$status" -ne 0 ]; then
  echo "browser and desktop tests failed (desktop: $desktop, browser: $status)" >&2
  exit 1
fi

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

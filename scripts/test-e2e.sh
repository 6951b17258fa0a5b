#!/usr/bin/env bash
# Browser and desktop tests: a private X server (with a window manager, which
# the tests start) and a private D-Bus session, so nothing of the user's
# desktop is touched.
set -euo pipefail
cd "$(dirname "$0")/.."
exec dbus-run-session --dbus-daemon="$PWD/scripts/quiet-dbus-daemon.sh" -- xvfb-run -a -s "-screen 0 1920x1080x24" \
  npx vitest run --config vitest.e2e.config.ts "$@"

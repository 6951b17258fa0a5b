#!/bin/sh
# Runs a command inside a private D-Bus session that has a Secret Service
# with an unlocked keyring, so the secret-store tests talk to the real thing
# without touching the user's own keyring:
#   scripts/with-secret-service.sh ctest --test-dir build/native
set -eu

if [ "$#" -eq 0 ]; then
  echo "usage: $0 command [argument...]" >&2
  exit 2
fi
for tool in dbus-run-session gnome-keyring-daemon; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "with-secret-service.sh: $tool is missing; install it with: apt-get install dbus gnome-keyring" >&2
    exit 127
  fi
done

# The keyring files and the daemon's control socket live in a throw-away
# folder. The bus itself gets these folders too, so a keyring daemon it
# activates on demand finds the unlocked one instead of starting empty; the
# command gets the caller's own values back. The daemon ends with the bus.
keyring_home=$(mktemp -d "${TMPDIR:-/tmp}/quillet-keyring.XXXXXX")
trap 'rm -rf "$keyring_home"' EXIT INT TERM

status=0
QUILLET_OUTER_DATA_HOME=${XDG_DATA_HOME-} QUILLET_OUTER_DATA_HOME_SET=${XDG_DATA_HOME+1} \
QUILLET_OUTER_RUNTIME_DIR=${XDG_RUNTIME_DIR-} QUILLET_OUTER_RUNTIME_DIR_SET=${XDG_RUNTIME_DIR+1} \
XDG_DATA_HOME=$keyring_home XDG_RUNTIME_DIR=$keyring_home \
dbus-run-session -- sh -eu -c '
  printf "%s" "quillet-test-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  if [ -n "$QUILLET_OUTER_DATA_HOME_SET" ]; then export XDG_DATA_HOME="$QUILLET_OUTER_DATA_HOME"; else unset XDG_DATA_HOME; fi
  if [ -n "$QUILLET_OUTER_RUNTIME_DIR_SET" ]; then export XDG_RUNTIME_DIR="$QUILLET_OUTER_RUNTIME_DIR"; else unset XDG_RUNTIME_DIR; fi
  unset QUILLET_OUTER_DATA_HOME QUILLET_OUTER_DATA_HOME_SET QUILLET_OUTER_RUNTIME_DIR QUILLET_OUTER_RUNTIME_DIR_SET
  QUILLET_SECRET_SERVICE_SESSION=1 exec "$@"
' with-secret-service "$@" || status=$?
exit "$status"

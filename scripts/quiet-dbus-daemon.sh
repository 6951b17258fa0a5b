#!/bin/sh
# The test session's bus, with the chatter of the services it starts (the
# desktop portal and friends) kept out of the test output.
exec dbus-daemon "$@" 2>/dev/null

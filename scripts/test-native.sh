#!/usr/bin/env bash
# The GoogleTest suites, with a real Secret Service for the secret store.
#   scripts/test-native.sh [build folder]   (default build/native)
# A build made with the sanitizers fails on any report, leaks included.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root/${1:-build/native}"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:fast_unwind_on_malloc=0"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
exec "$root/scripts/with-secret-service.sh" ctest --output-on-failure -j"$(nproc)"

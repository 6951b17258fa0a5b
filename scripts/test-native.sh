#!/usr/bin/env bash
# The GoogleTest suites, with a real Secret Service for the secret store.
set -euo pipefail
cd "$(dirname "$0")/../build/native"
exec ../../scripts/with-secret-service.sh ctest --output-on-failure -j"$(nproc)"

#!/usr/bin/env bash
# Checks formatting and runs the linters over the native and web code.
# Exits non-zero at the first kind of finding; `make format` fixes layout.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD:-build/native}
jobs=$(nproc 2>/dev/null || echo 2)
native=$(git ls-files -- 'src/*.cpp' 'src/*.h' 'config/*.cpp' 'config/*.h' 'tests/*.cpp' 'tests/*.h' 'tests/*.c')

echo "prettier"
npx prettier --check --cache --log-level warn .
echo "eslint"
npx eslint --cache --cache-location node_modules/.cache/eslint/ --max-warnings 0 .
echo "clang-format"
clang-format --dry-run --Werror $native
echo "clang-tidy"
# clang-tidy parses every GTK, WebKit and JSON header again for each file
# (5-8 s a file), so by default it checks the native files changed on this
# branch (against main, or the last commit when on main) and those changed in
# the work tree; LINT_ALL=1 checks them all.
if [ "${LINT_ALL:-0}" = 1 ]; then
  tidy_files=$(git ls-files -- 'src/*.cpp' 'config/*.cpp')
else
  base=$(git merge-base HEAD main 2>/dev/null || true)
  if [ -z "$base" ] || [ "$base" = "$(git rev-parse HEAD)" ]; then base=$(git rev-parse -q --verify HEAD~1 || true); fi
  tidy_files=$({ [ -n "$base" ] && git diff --name-only "$base" HEAD; git diff --name-only HEAD; } \
    | grep -E '^(src|config)/.*\.cpp$' | sort -u | while read -r f; do [ -f "$f" ] && echo "$f"; done || true)
fi
if [ -n "$tidy_files" ]; then
  # Configuring is enough to have the compile commands clang-tidy reads.
  [ -f "$build/compile_commands.json" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  printf '%s\n' $tidy_files | xargs -P "$jobs" -n 1 clang-tidy -quiet -p "$build" 2> >(grep -v 'warnings\? generated' >&2)
fi
echo "lint: clean"

#!/usr/bin/env bash
# Runs the libFuzzer targets of build/fuzz, all at once at low priority,
# each for the given seconds, and beside them (unless --native-only) the
# property fuzzers of the interface for about as long, with fresh seeds.
#   scripts/fuzz.sh SECONDS [--native-only]
# New inputs gather in build/fuzz/corpus/<target> (the repo's seeds in
# tests/fuzz/corpus stay as they are); an input that breaks a target is
# kept as build/fuzz/artifacts/<target>-crash-*. Prints each target's
# executions and fails when any target found something.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds=${1:?seconds per target}
native_only=${2:-}
build="$root/build/fuzz"
# A small quarantine and fill keep the allocator from touching fresh pages
# on every run (three times the executions, use-after-free still caught).
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:quarantine_size_mb=16:max_malloc_fill_size=64"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

targets=()
for t in "$build"/*_fuzz; do [ -x "$t" ] && targets+=("$(basename "$t")"); done
[ ${#targets[@]} -gt 0 ] || { echo "No fuzz targets in $build; run make fuzz-build" >&2; exit 1; }
mkdir -p "$build/artifacts" "$build/logs"
rm -f "$build/logs/properties.count"

run_target() {
  local name=$1
  mkdir -p "$build/corpus/$name"
  nice -n 10 "$build/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$name-" "$build/corpus/$name" "$root/tests/fuzz/corpus/$name" \
    >"$build/logs/$name.log" 2>&1
}

# The property runs go on with new seeds until the time is spent; the
# count of cases run lands in logs/properties.count.
run_properties() {
  local end=$((SECONDS + seconds)) rounds=0 seed
  while [ $SECONDS -lt $end ]; do
    seed=$((RANDOM * 32768 + RANDOM))
    if ! (cd "$root" && QUILLET_FUZZ_RUNS=2000 QUILLET_FUZZ_SEED=$seed nice -n 10 npx vitest run \
      web/data/sanitize.fuzz.test.ts web/files/restore-backup.fuzz.test.ts >"$build/logs/properties.log" 2>&1); then
      echo "seed $seed" >>"$build/logs/properties.log"
      return 1
    fi
    rounds=$((rounds + 1))
  done
  echo $((rounds * 2000)) >"$build/logs/properties.count"
}

properties_pid=
if [ "$native_only" != --native-only ]; then
  run_properties &
  properties_pid=$!
fi
pids=()
for name in "${targets[@]}"; do
  run_target "$name" &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  name=${targets[$i]}
  if wait "${pids[$i]}"; then status=ok; else status=FAILED; failed=1; fi
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$name.log" | tail -1)
  printf '%-24s %-7s %12s executions\n' "$name" "$status" "${execs:-?}"
  [ "$status" = ok ] || grep -E 'ERROR|invariant broken|runtime error|SUMMARY' "$build/logs/$name.log" | head -5 >&2
done

if [ -n "$properties_pid" ]; then
  if wait "$properties_pid"; then status=ok; else status=FAILED; failed=1; fi
  printf '%-24s %-7s %12s cases of each property\n' properties "$status" "$(cat "$build/logs/properties.count" 2>/dev/null || echo '?')"
  [ "$status" = ok ] || tail -40 "$build/logs/properties.log" >&2
fi
exit $failed

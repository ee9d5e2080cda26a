#!/usr/bin/env bash
# CI: builds the fuzz preset (clang, libFuzzer, address and undefined-behaviour sanitizers), runs
# each target once on every seed in tests/fuzz/corpus/<target>/ (the inputs that once found a
# fault among them), then fuzzes each target for a bounded time from those seeds, side by side
# as far as the cores allow. Any crash, sanitizer report, broken invariant, leak or timeout
# fails the script; the input that found it is left in build-fuzz/findings/.
#   FUZZ_SECONDS  fuzzing time per target after the replay (default 20; 0: the replay only)
#   FUZZ_JOBS     fuzzing processes per target (default 1)
set -euo pipefail
cd "$(dirname "$0")/.."

bash .ci/require.sh cmake ninja-build clang libclang-rt-14-dev

seconds=${FUZZ_SECONDS:-20}
jobs=${FUZZ_JOBS:-1}
# Targets fuzzed at once: one per core, each with its FUZZ_JOBS processes.
at_once=$(($(nproc) / jobs))
[ "$at_once" -ge 1 ] || at_once=1

cmake --preset fuzz
cmake --build --preset fuzz
echo "== the fuzz build: $SECONDS s"

findings=build-fuzz/findings
mkdir -p "$findings"
targets=()
for seeds in tests/fuzz/corpus/*/; do
  targets+=("$(basename "$seeds")")
done

report() {  # TARGET LOG: what the fuzzer found
  echo "fuzz_$1 found something:"
  grep -E 'ERROR|broken|runtime error|SUMMARY|Test unit written|Running:' "$2" | tail -20
}

failed=0
for target in "${targets[@]}"; do
  seeds=tests/fuzz/corpus/$target
  count=$(find "$seeds" -type f | wc -l)
  started=$SECONDS
  if build-fuzz/fuzz/fuzz_"$target" -timeout=10 -rss_limit_mb=2048 "$seeds"/* \
      >"$findings/$target-replay.log" 2>&1; then
    echo "== fuzz_$target: $count seeds replayed ($((SECONDS - started)) s)"
  else
    report "$target" "$findings/$target-replay.log"
    failed=1
  fi
done
[ "$failed" -eq 0 ] || exit 1
[ "$seconds" -gt 0 ] || exit 0

fuzz() {  # TARGET: fuzzes it for the time given; new inputs go to a scratch corpus, so the seeds
  # in the repository stay as they are
  local target=$1 work log=$findings/$1.log parallel=()
  work=$(mktemp -d)
  [ "$jobs" -le 1 ] || parallel=(-fork="$jobs")
  local status=0
  build-fuzz/fuzz/fuzz_"$target" "${parallel[@]}" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/$target-" \
    "$work" "tests/fuzz/corpus/$target" >"$log" 2>&1 || status=$?
  rm -rf "$work"
  if [ "$status" -ne 0 ]; then
    report "$target" "$log"
    return 1
  fi
  echo "== fuzz_$target: ${seconds} s, $(grep -E 'stat::number_of_executed_units' "$log" |
    tail -1 | tr -s ' ' | cut -d' ' -f2) runs, nothing found"
}

echo "== fuzzing ${#targets[@]} targets for ${seconds} s each, $at_once at a time"
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$at_once" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  fuzz "$target" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit "$failed"

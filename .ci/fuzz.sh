#!/usr/bin/env bash
# CI: builds the fuzz preset (clang, libFuzzer, address and undefined-behaviour sanitizers) and
# runs each target for a bounded time from its seeds in tests/fuzz/corpus/<target>/. Any crash,
# sanitizer report, broken invariant, leak or timeout fails the script; the input that found it
# is left in build-fuzz/findings/.
#   FUZZ_SECONDS  time per target (default 30)
#   FUZZ_JOBS     fuzzing processes per target (default 1)
set -euo pipefail
cd "$(dirname "$0")/.."

bash .ci/install-missing.sh cmake ninja-build clang libclang-rt-14-dev

seconds=${FUZZ_SECONDS:-30}
jobs=${FUZZ_JOBS:-1}

cmake --preset fuzz
cmake --build --preset fuzz

findings=build-fuzz/findings
mkdir -p "$findings"
failed=0
for seeds in tests/fuzz/corpus/*/; do
  target=$(basename "$seeds")
  # New inputs go to a scratch corpus, so the seeds in the repository stay as they are.
  work=$(mktemp -d)
  echo "== fuzz_$target for ${seconds} s"
  parallel=()
  if [ "$jobs" -gt 1 ]; then
    parallel=(-fork="$jobs")
  fi
  if ! build-fuzz/fuzz/fuzz_"$target" "${parallel[@]}" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/$target-" \
      "$work" "$seeds" > "$findings/$target.log" 2>&1; then
    echo "fuzz_$target found something:"
    grep -E 'ERROR|broken|runtime error|SUMMARY|Test unit written' "$findings/$target.log" | head -20
    failed=1
  fi
  grep -E 'stat::number_of_executed_units|^#[0-9]+: cov' "$findings/$target.log" | tail -1 || true
  rm -rf "$work"
done
exit "$failed"

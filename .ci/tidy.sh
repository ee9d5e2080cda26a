#!/usr/bin/env bash
# clang-tidy with the project's .clang-tidy on every source file of src/ that the test build
# compiles, warnings as errors. The file list and flags come from that build's
# compile_commands.json, so a file another platform compiles is left to that platform's build.
# The test preset is configured into a folder of its own, build-tidy/, so that this runs beside
# a build of build-test/ (.ci/check runs checks side by side); it compiles nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd -P)
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

cmake --preset test -B build-tidy >/dev/null
# The project's own src/, by its path from the checkout: a checkout that itself stands in a
# folder named src (~/src/marlowen) must not bring in the tests.
sources=$(sed -n 's/^ *"file": "\(.*\.cc\)",\{0,1\}$/\1/p' build-tidy/compile_commands.json |
  while IFS= read -r file; do
    case $file in "$root"/src/*) printf '%s\n' "$file" ;; esac
  done | sort -u)
[ -n "$sources" ] || { echo "tidy.sh: no sources of src/ in build-tidy/compile_commands.json"; exit 1; }
echo "clang-tidy on $(wc -l <<<"$sources") files of src/"
# clang-tidy counts the warnings it does not show (system headers, other checks) even with
# --quiet: those lines are dropped.
set +e
xargs -P "$jobs" -n 2 clang-tidy -p build-tidy --quiet --warnings-as-errors='*' <<<"$sources" 2>&1 |
  grep -v ' warnings\? generated\.$'
status=${PIPESTATUS[0]}
set -e
# xargs ends with 123 when any clang-tidy failed.
[ "$status" -eq 0 ] || echo "clang-tidy found faults (status $status)"
exit "$status"

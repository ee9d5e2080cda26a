#!/usr/bin/env bash
# The whole suite under the thread sanitizer: the batch flushes and marks run on many threads.
# The program the tests start is built with it too, so a race there fails its test.
# One test is left out here, and only here: BsoProgram.EndsTheRunOnSigtermAsOnCtrlC sends
# SIGTERM while the program waits in flock(), and the sanitizer holds a signal back until an
# intercepted call returns, which flock() is not, so the run waits until the test's time limit.
# It runs in every other build.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset thread-sanitizer >/dev/null
cmake --build --preset thread-sanitizer
echo "left out under the thread sanitizer: BsoProgram.EndsTheRunOnSigtermAsOnCtrlC"
ctest --preset thread-sanitizer -E '^BsoProgram\.EndsTheRunOnSigtermAsOnCtrlC$'

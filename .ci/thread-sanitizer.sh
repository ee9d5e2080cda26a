#!/usr/bin/env bash
# The whole suite under the thread sanitizer: the batch flushes and marks run on many threads.
# The program the tests start is built with it too, so a race there fails its test.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset thread-sanitizer >/dev/null
cmake --build --preset thread-sanitizer
ctest --preset thread-sanitizer

#!/usr/bin/env bash
# Compiles the POSIX system layer with only what POSIX.1-2008 declares (no _GNU_SOURCE, no BSD
# or Linux extras), so that it keeps building on the BSDs and macOS. libc++, because libstdc++'s
# own headers need glibc's GNU declarations. parallel_for.cc is left out: it makes no system
# call of its own, and std::thread's headers need pthread_cond_clockwait, which is glibc's.
set -euo pipefail
cd "$(dirname "$0")/.."
bash .ci/require.sh clang libc++-14-dev libc++abi-14-dev
for source in src/common/posix/*.cc; do
  [ "$source" = src/common/posix/parallel_for.cc ] && continue
  clang++ -std=c++20 -stdlib=libc++ -U_GNU_SOURCE -D_POSIX_C_SOURCE=200809L \
    -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64 -Wall -Wextra -Werror -fsyntax-only -Isrc "$source"
done
echo "the POSIX layer compiles in strict POSIX mode"

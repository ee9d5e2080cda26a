#!/usr/bin/env bash
# Compiles the POSIX system layer with only what POSIX.1-2008 declares (no _GNU_SOURCE, no BSD
# or Linux extras), so that it keeps building on the BSDs and macOS. Three files are left out,
# and only these three:
#   beyond_posix.cc  holds the layer's only calls beyond POSIX (flock, TIOCGWINSZ, d_type),
#                    built with each system's default feature set; .ci/other-systems.sh compiles
#                    it against macOS's headers;
#   parallel_for.cc  makes no system call of its own, and std::thread's headers need
#                    pthread_cond_clockwait, which is glibc's;
#   lock_holders.cc  makes no system call of its own either: it reads Linux's /proc files with
#                    std::ifstream (answering no where they are missing), and libc++'s stream
#                    headers need strtoll_l and the like, which strict POSIX mode hides.
# libc++, because libstdc++'s own headers need glibc's GNU declarations.
set -euo pipefail
cd "$(dirname "$0")/.."
bash .ci/require.sh clang libc++-14-dev libc++abi-14-dev
checked=0
for source in src/common/posix/*.cc; do
  case $source in
    */beyond_posix.cc | */parallel_for.cc | */lock_holders.cc) continue ;;
  esac
  if ! clang++ -std=c++20 -stdlib=libc++ -U_GNU_SOURCE -D_POSIX_C_SOURCE=200809L \
    -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64 -Wall -Wextra -Werror -fsyntax-only -Isrc "$source"; then
    echo "$source uses something POSIX.1-2008 does not declare: move the call into" \
      "src/common/posix/beyond_posix.cc, or make it the POSIX way" >&2
    exit 1
  fi
  checked=$((checked + 1))
done
echo "the POSIX layer compiles in strict POSIX mode ($checked files; beyond_posix.cc," \
  "parallel_for.cc and lock_holders.cc left out)"

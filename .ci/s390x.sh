#!/usr/bin/env bash
# The tests on s390x, a big-endian machine, under qemu-user: the stored-message header is
# little-endian, and only a big-endian run proves that it is read byte by byte as such. The
# build is static and the tests start the program through qemu themselves, so nothing is
# registered with the host's binfmt_misc.
#
# Left out, by name: the Landlock cases, because qemu-user (7.2, Debian 12) does not pass the
# landlock_* system calls through (ENOSYS), so the rule cannot be made; the same cases run
# natively in every other job.
set -euo pipefail
cd "$(dirname "$0")/.."
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$CMAKE_BUILD_PARALLEL_LEVEL}
bash tools/setup-tests.sh
bash .ci/require.sh g++-s390x-linux-gnu qemu-user
not_under_qemu='^scanMessages\.StopsAt(ATakenMessage|AnEntry)ThatTheSystemWillNotLetBeWritten$'
# In a user namespace (a testbed made without real root) three more cannot run, qemu or not:
# the immutable and append-only flags need CAP_LINUX_IMMUTABLE of the machine's own namespace,
# and running the program as another user needs that user mapped.
if ! grep -qE '^ *0 +0 +4294967295$' /proc/self/uid_map; then
  echo "s390x: in a user namespace: the file-flag and other-user cases are left out too"
  not_under_qemu+='|^cleanUpConvertedMessage\.StopsAtAnEntryThatCannotBeOpenedForWriting$'
  not_under_qemu+='|^scanMessages\.StopsAtATakenMessageThatCannotBeWritten$'
  not_under_qemu+='|^scanMessages\.AsksTheSystemWhetherAnotherUsersMessageMayBeWritten$'
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT

started=$SECONDS
cmake --preset s390x-test >/dev/null
cmake --build --preset s390x-test || { echo "s390x: the build failed (above)" >&2; exit 1; }
built=$SECONDS
if ! ctest --preset s390x-test -E "$not_under_qemu" 2>&1 | tee "$log"; then
  echo "s390x (big-endian, under qemu-user): the tests above failed" >&2
  exit 1
fi
if grep -qE '\*\*\*(Skipped|Not Run)|The following tests did not run' "$log"; then
  echo "s390x: tests were skipped; every test but the Landlock cases must run here" >&2
  exit 1
fi
echo "s390x: built in $((built - started)) s, every test passed under qemu-user in" \
  "$((SECONDS - built)) s"

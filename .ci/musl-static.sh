#!/usr/bin/env bash
# One static program for any x86_64 Linux (Alpine, older distributions): musl and libc++ linked
# in, built with zig's clang (.ci/zig.sh). Every CTest test runs against it (the unit tests are
# linked the same way, the black-box tests start this program), then it is packed as the
# release's marlowen-VERSION-linux-x86_64-static.tar.gz and checked to need no loader.
set -euo pipefail
cd "$(dirname "$0")/.."
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$CMAKE_BUILD_PARALLEL_LEVEL}
bash tools/setup-tests.sh
bash .ci/require.sh openssl file binutils
MARLOWEN_ZIG=$(bash .ci/zig.sh)
export MARLOWEN_ZIG
log=$(mktemp)
trap 'rm -f "$log"' EXIT

started=$SECONDS
cmake --preset linux-static >/dev/null
cmake --build --preset linux-static ||
  { echo "static Linux (musl): the build failed (above)" >&2; exit 1; }
built=$SECONDS
if ! ctest --preset linux-static 2>&1 | tee "$log"; then
  echo "static Linux (musl): the tests above failed" >&2
  exit 1
fi
if grep -qE '\*\*\*(Skipped|Not Run)|The following tests did not run' "$log"; then
  echo "static Linux (musl): tests were skipped; every test must run" >&2
  exit 1
fi
tested=$SECONDS
cpack --preset linux-static-package >/dev/null
version=$(sed -n 's/^project(marlowen VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=marlowen-$version-linux-x86_64-static
tarball=build-linux-static/$name.tar.gz
unpacked=$(mktemp -d)
trap 'rm -f "$log"; rm -rf "$unpacked"' EXIT
tar -xzf "$tarball" -C "$unpacked"
program=$unpacked/$name/bin/marlowen
if readelf -l "$program" | grep -q 'program interpreter' || readelf -d "$program" | grep -q NEEDED; then
  echo "static Linux (musl): $tarball holds a program that needs a loader or libraries:" >&2
  readelf -l -d "$program" | grep -E 'interpreter|NEEDED' >&2
  exit 1
fi
# Run as packed, on a folder with nothing to do: the banner, and exit status 0.
mkdir "$unpacked/mail" "$unpacked/queue"
folder=$(printf '%s' "$unpacked" | tr / '\\')
"$program" "$folder\\mail/$folder\\queue/Robot/.TIC" | grep -q 'Finished!' ||
  { echo "static Linux (musl): the packed program did not run to its end" >&2; exit 1; }
echo "static Linux (musl): built in $((built - started)) s, every test passed in" \
  "$((tested - built)) s, packed as $tarball"

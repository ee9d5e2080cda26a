#!/usr/bin/env bash
# Compiles the program and its tests against the headers of systems this machine is not, with
# warnings as errors, so that a call only Linux has fails here and not on a user's Mac:
#   macOS, x86_64 and arm64: zig's copy of the macOS SDK's libc headers, with its libc++; the
#   programs are also linked, as Mach-O executables for each.
# Tests under linux/ folders are left out, as a build on those systems leaves them out.
# (No registry this project reaches has FreeBSD's or NetBSD's headers; their answers that
# differ from Linux's are checked through the fake system instead.)
set -euo pipefail
cd "$(dirname "$0")/.."
bash .ci/require.sh openssl file googletest
zig=$(bash .ci/zig.sh)
googletest=/usr/src/googletest
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export ZIG_GLOBAL_CACHE_DIR=${ZIG_GLOBAL_CACHE_DIR:-$out/zig-cache}
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-4}

# No debug information (zig's c++ makes it by default): these objects are linked, never run.
common=(-g0 -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Werror)
program_sources=$(git ls-files --cached --others --exclude-standard 'src/*.cc' | grep -v '/win32/')
test_sources=$(git ls-files --cached --others --exclude-standard 'tests/*.cc' | grep -Ev '/(win32|linux|fuzz)/')

# compile SYSTEM TARGET FLAGS... -- SOURCES...: each source to an object under $out/TARGET,
# all failures shown, then the system and the file named.
compile() {
  local system=$1 target=$2
  shift 2
  local flags=()
  while [ "$1" != -- ]; do
    flags+=("$1")
    shift
  done
  shift
  mkdir -p "$out/$target"
  local failed=0
  printf '%s\n' "$@" | xargs -P "$jobs" -I{} sh -c '
      object="$1/$(echo "$2" | tr / _).o"; shift 2
      source=$1; shift
      "$@" -c -o "$object" "$source" || { echo "FAILED: $source" >&2; exit 1; }' \
    sh "$out/$target" {} {} "$zig" c++ -target "$target" -std=c++20 "${flags[@]}" || failed=1
  if [ "$failed" -ne 0 ]; then
    echo "$system ($target): the files marked FAILED above use a call or a header that" \
      "$system does not have (the compiler's first error names it)" >&2
    exit 1
  fi
}

for target in x86_64-macos aarch64-macos; do
  started=$SECONDS
  compile macOS "$target" "${common[@]}" -D_FILE_OFFSET_BITS=64 -DMARLOWEN_VERSION=\"0\" -Isrc \
    -- $program_sources
  objects=$(ls "$out/$target"/src_*.o | grep -v '_main.cc.o$' || true)
  for program in marlowen:src_main marlowen-bso:src_bso_main; do
    "$zig" c++ -target "$target" -o "$out/$target/${program%%:*}" "$out/$target/${program#*:}.cc.o" \
      $objects -lpthread
    file "$out/$target/${program%%:*}" | grep -q Mach-O ||
      { echo "macOS ($target): ${program%%:*} did not link as a Mach-O executable" >&2; exit 1; }
  done
  compile macOS "$target" "${common[@]}" -Wno-missing-field-initializers -D_FILE_OFFSET_BITS=64 \
    -Isrc -Itests -isystem "$googletest/googletest/include" -isystem "$googletest/googlemock/include" \
    -DMARLOWEN_BINARY=\"/marlowen\" -DMARLOWEN_BSO_BINARY=\"/marlowen-bso\" -DMARLOWEN_SOURCE_DIR=\"/source\" -- $test_sources
  echo "macOS ($target): the programs compile and link, the tests compile ($((SECONDS - started)) s)"
done

#!/usr/bin/env bash
# Installs what the test suite needs and is not there yet (Debian and alike), so that the test
# command that follows runs every test. Run as root, it installs the missing packages with
# apt-get; otherwise it prints the one apt-get line to run as root and stops with status 1.
#
# What is looked for is what the tests use, not package names, so a developer's machine that
# has GoogleTest as a package or only its sources is taken as it is.
set -euo pipefail

python=${MARLOWEN_SYSTEM_PYTHON:-/usr/bin/python3}
googletest_sources=${MARLOWEN_GOOGLETEST_SOURCE_DIR:-/usr/src/googletest}
# The package counts only with GoogleMock (libgmock-dev), as in the build.
googletest_package=${MARLOWEN_GOOGLETEST_PACKAGE_GLOB:-/usr/lib/*/cmake/GTest/GMockTargets.cmake}

missing=()
need() {  # PACKAGE: add it unless it is listed already
  local package
  for package in "${missing[@]}"; do
    [ "$package" = "$1" ] && return
  done
  missing+=("$1")
}
have() {  # PROGRAM: on the PATH and runnable (bash also names a file it could not run)
  local path
  path=$(command -v "$1" 2>/dev/null) && [ -x "$path" ]
}

have cmake || need cmake
have ninja || need ninja-build
have g++ || need g++
if [ ! -x "$python" ]; then
  need python3
  need python3-pyte
elif ! "$python" -c 'import pyte' >/dev/null 2>&1; then
  need python3-pyte
fi
{ have crashmail && have crashwrite; } || need crashmail
have groff || need groff-base
# GoogleTest: the package, or the sources the build falls back to.
if [ ! -e "$googletest_sources/CMakeLists.txt" ] && ! compgen -G "$googletest_package" >/dev/null; then
  need googletest
fi

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ] || ! have apt-get; then
  echo "The tests need packages that are not installed: ${missing[*]}."
  echo "Install them as root with"
  echo "  apt-get install -y ${missing[*]}"
  echo "and run the test command again."
  exit 1
fi
echo "Installing what the tests need: ${missing[*]}"
# Bash's own means only: the folder of this script, and the bash that runs it.
here=.
[[ ${BASH_SOURCE[0]} == */* ]] && here=${BASH_SOURCE[0]%/*}
"$BASH" "$here/apt-install.sh" "${missing[@]}"

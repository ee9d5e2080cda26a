#!/usr/bin/env bash
# tools/setup-tests.sh on machines simulated by a PATH of fake commands: what it reports or
# installs when the tests' needs are missing, as root and not, and that it stays quiet when they
# are all there.
#
# Usage: setup_tests_test.sh SOURCE_DIR
set -uo pipefail
script=$1/tools/setup-tests.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/marlowen-setup.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# A machine: a bin folder holding the named fake commands, a fake python that has pyte or not,
# and GoogleTest as sources, as a package or not at all. apt-get writes its arguments to a log.
make_machine() {  # NAME UID PYTE(yes/no/none) GOOGLETEST(sources/package/none) COMMAND...
  local machine=$work/$1 uid=$2 pyte=$3 googletest=$4 command
  shift 4
  mkdir -p "$machine/bin" "$machine/sources" "$machine/package"
  printf '#!/bin/bash\necho %s\n' "$uid" >"$machine/bin/id"
  printf '#!/bin/bash\necho "$*" >>%s/apt.log\n' "$machine" >"$machine/bin/apt-get"
  ln -s "$(command -v seq)" "$machine/bin/seq"
  for command in "$@"; do
    printf '#!/bin/bash\nexit 0\n' >"$machine/bin/$command"
  done
  case $pyte in
    yes) printf '#!/bin/bash\nexit 0\n' >"$machine/python3" ;;
    no) printf '#!/bin/bash\nexit 1\n' >"$machine/python3" ;;
  esac
  case $googletest in
    sources) touch "$machine/sources/CMakeLists.txt" ;;
    package) touch "$machine/package/GMockTargets.cmake" ;;
  esac
  chmod +x "$machine"/bin/* "$machine"/python3 2>/dev/null
  true
}

run_setup() {  # NAME: runs the script on that machine; sets output and status
  local machine=$work/$1
  output=$(env -i PATH="$machine/bin" MARLOWEN_SYSTEM_PYTHON="$machine/python3" \
    MARLOWEN_GOOGLETEST_SOURCE_DIR="$machine/sources" \
    MARLOWEN_GOOGLETEST_PACKAGE_GLOB="$machine/package/*.cmake" /bin/bash "$script" 2>&1)
  status=$?
}

all_tools=(cmake ninja g++ crashmail crashwrite groff)

# A fresh machine, no root: one apt-get line naming everything, nothing installed.
make_machine fresh 1000 none none
run_setup fresh
[ $status -eq 1 ] || fail "fresh machine without root: status $status, not 1"
line=$(grep -c '^  apt-get install -y cmake ninja-build g++ python3 python3-pyte crashmail groff-base googletest$' <<<"$output")
[ "$line" -eq 1 ] || fail "fresh machine without root: no single apt-get line in: $output"
[ ! -e "$work/fresh/apt.log" ] || fail "fresh machine without root: apt-get was called"

# The machine the README names (compilers and GoogleTest's sources), as root: installs the rest.
make_machine root 0 no sources cmake ninja g++
run_setup root
[ $status -eq 0 ] || fail "as root: status $status: $output"
expected="-o DPkg::Lock::Timeout=900 update -qq
-o DPkg::Lock::Timeout=900 install -y -qq python3-pyte crashmail groff-base"
[ "$(cat "$work/root/apt.log" 2>/dev/null)" = "$expected" ] ||
  fail "as root: apt-get was called with: $(cat "$work/root/apt.log" 2>/dev/null)"

# Everything there, GoogleTest as a package only: nothing to say, nothing installed.
make_machine complete 1000 yes package "${all_tools[@]}"
run_setup complete
[ $status -eq 0 ] && [ -z "$output" ] || fail "complete machine: status $status, output: $output"
[ ! -e "$work/complete/apt.log" ] || fail "complete machine: apt-get was called"

# Only crashwrite missing: crashmail's package is named.
make_machine partial 1000 yes sources cmake ninja g++ crashmail groff
run_setup partial
grep -qx '  apt-get install -y crashmail' <<<"$output" || fail "crashwrite missing: $output"

[ $failures -eq 0 ] && echo "all setup cases passed"
[ $failures -eq 0 ]

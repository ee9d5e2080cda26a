#!/usr/bin/env bash
# The README's test command on a machine of ours as it comes fresh: cmake, g++, clang, ninja and
# GoogleTest's sources, but no GoogleTest package, no pyte, no crashmail, no groff. The packages
# this machine has are hidden, not removed: in a mount namespace of its own, empty folders and
# files are mounted over them. On a clean clone of the checkout:
#   - a user who is not root gets the one apt-get line to run, and no build starts;
#   - with the tests' packages there but GoogleTest's package still hidden (what the command
#     installs as root), the command builds GoogleTest from its sources and every test runs.
# Needs root (mount namespaces).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/marlowen-fresh.XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
git clone -q "$root" "$work/clone"
test_command=$(awk '$0 == "# Build and run every test:" { getline; print; exit }' README.md)

mkdir -p "$work/empty" "$work/no-pyte"
echo 'raise ImportError("hidden")' >"$work/no-pyte/__init__.py"
: >"$work/not-a-program"
pyte_folder=$(/usr/bin/python3 -c 'import os, pyte; print(os.path.dirname(pyte.__file__))' 2>/dev/null || true)

cat >"$work/hidden.sh" <<INNER
set -euo pipefail
hide() {  # PATH: an empty folder over a folder, a file that is no program over a file
  [ -e "\$1" ] || return 0
  if [ -d "\$1" ]; then mount --bind "$work/empty" "\$1"; else mount --bind "$work/not-a-program" "\$1"; fi
}
for folder in /usr/include/gtest /usr/include/gmock /usr/lib/*/cmake/GTest; do hide "\$folder"; done
hide /usr/bin/clang-format

if [ "\$1" = without-packages ]; then
  [ -z "$pyte_folder" ] || mount --bind "$work/no-pyte" "$pyte_folder"
  for program in crashmail crashwrite groff; do
    if command -v "\$program" >/dev/null; then hide "\$(command -v "\$program")"; fi
  done
  cd "$work/clone"
  status=0
  su nobody -s /bin/bash -c '$test_command' >"$work/output" 2>&1 || status=\$?
  cat "$work/output"
  [ \$status -ne 0 ] || { echo "fresh-machine.sh: the test command passed without its packages"; exit 1; }
  grep -qx '  apt-get install -y python3-pyte crashmail groff-base' "$work/output" ||
    { echo "fresh-machine.sh: no apt-get line naming the missing packages"; exit 1; }
  ! grep -q CMake "$work/output" || { echo "fresh-machine.sh: a build was started"; exit 1; }
else
  cd "$work/clone"
  bash -euo pipefail -c '$test_command' 2>&1 | tee "$work/output"
  grep -q 'GoogleTest: built from' "$work/output" ||
    { echo "fresh-machine.sh: GoogleTest did not come from its sources"; exit 1; }
  ! grep -qE '\*\*\*(Skipped|Not Run)|The following tests did not run' "$work/output" ||
    { echo "fresh-machine.sh: tests were skipped"; exit 1; }
fi
INNER

echo "== not root, the tests' packages missing"
unshare -m --propagation private bash "$work/hidden.sh" without-packages
echo "== the tests' packages there, GoogleTest only as its sources"
unshare -m --propagation private bash "$work/hidden.sh" with-packages
echo "fresh machine: the README's test command asks for its packages, then runs every test"

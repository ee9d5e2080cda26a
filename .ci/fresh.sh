#!/usr/bin/env bash
# The README's two set-up commands on a fresh Debian 12 made for the purpose (.ci/testbeds/fresh:
# a standard system with cmake, ninja and g++, nothing else), on a clean copy of the checkout:
#   - the demo command, as a user who is not root: it builds and shows two good runs;
#   - the test command as that user: it names the one apt-get line to run, and starts no build;
#   - the test command as root: it installs what the tests need, builds GoogleTest from
#     Debian's sources, and every test runs.
# Needs root (.ci/testbed).
set -euo pipefail
cd "$(dirname "$0")/.."
readme_command() {  # MARKER: the command on the line after it in the README's set-up block
  local command
  command=$(awk -v marker="$1" '$0 == marker { getline; print; exit }' README.md)
  [ -n "$command" ] || { echo "fresh.sh: no command after '$1' in README.md" >&2; exit 1; }
  printf '%s' "$command"
}
demo_command=$(readme_command \
  '# Build, then watch one whole cycle on the bundled example (convert, mailer empties, clean up):')
test_command=$(readme_command '# Build and run every test:')

# shellcheck disable=SC2016
bash .ci/testbed run fresh --copy-in -- bash -euo pipefail -c '
  demo_command=$1 test_command=$2
  as_user() { setpriv --reuid=ci --regid=ci --init-groups env HOME=/home/ci bash -euo pipefail -c "$1"; }
  echo "== the demo command, as a user"
  as_user "$demo_command" >/tmp/demo 2>&1 || { cat /tmp/demo; echo "fresh.sh: the demo failed"; exit 1; }
  if [ "$(grep -c "^== Exit status 0$" /tmp/demo)" -ne 2 ] || ! grep -q "(no entries)" /tmp/demo; then
    cat /tmp/demo
    echo "fresh.sh: the demo did not show two good runs and an empty queue"
    exit 1
  fi
  echo "two runs with exit status 0, the queue emptied"

  echo "== the test command, as a user, with the tests'"'"' packages missing"
  status=0
  as_user "$test_command" >/tmp/user 2>&1 || status=$?
  cat /tmp/user
  [ $status -ne 0 ] || { echo "fresh.sh: the test command passed without its packages"; exit 1; }
  line=$(grep "^  apt-get install -y " /tmp/user) ||
    { echo "fresh.sh: no apt-get line naming the missing packages"; exit 1; }
  for package in googletest python3-pyte crashmail groff-base; do
    [[ " $line " == *" $package "* ]] || { echo "fresh.sh: the apt-get line misses $package"; exit 1; }
  done
  ! grep -q CMake /tmp/user || { echo "fresh.sh: a build was started"; exit 1; }

  echo "== the test command, as root"
  bash -euo pipefail -c "$test_command" 2>&1 | tee /tmp/root
  grep -q "GoogleTest: built from" /tmp/root ||
    { echo "fresh.sh: GoogleTest did not come from its sources"; exit 1; }
  ! grep -qE "\*\*\*(Skipped|Not Run)|The following tests did not run" /tmp/root ||
    { echo "fresh.sh: tests were skipped"; exit 1; }
  echo "fresh Debian 12: the demo runs, the test command names its packages, then runs every test"
' fresh "$demo_command" "$test_command"

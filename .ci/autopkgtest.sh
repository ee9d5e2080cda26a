#!/usr/bin/env bash
# The Debian package's own tests (debian/tests/control), as Debian runs them: autopkgtest,
# each test in a throw-away Debian 12 testbed of its own (.ci/testbeds/autopkgtest) whose init
# is systemd, with the package built here (its build's own tests run in .ci/check). autopkgtest
# installs each test's packages in the testbed and runs it there (its "null" backend: the
# testbed is the machine, and is thrown away after the test, so a test that breaks it may run).
# Every test listed runs, side by side as far as the cores allow; one that is skipped fails.
# Needs root (.ci/testbed).
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(mktemp -d "${TMPDIR:-/tmp}/marlowen-autopkgtest.XXXXXX")
trap 'rm -rf "$out"' EXIT
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

# The names of the tests, in the order of the file: those of Tests: fields, and commandN for
# the Nth stanza with a Test-Command:.
tests=$(awk '
  BEGIN { stanza = 0; commands = 0 }
  /^[[:space:]]*#/ { next }
  /^[[:space:]]*$/ { if (inside) { stanza++; inside = 0 } ; field = ""; next }
  { inside = 1 }
  /^[A-Za-z-]+:/ {
    field = tolower($1)
    sub(/^[A-Za-z-]+:[[:space:]]*/, "")
    if (field == "test-command:") { commands++; print "command" commands }
  }
  field == "tests:" { gsub(/,/, " "); for (i = 1; i <= NF; i++) print $i }
' debian/tests/control)
[ -n "$tests" ] || { echo "autopkgtest.sh: no tests in debian/tests/control"; exit 1; }

echo "== the package, built without its tests (they run in .ci/check)"
started=$SECONDS
bash .ci/testbed run dev --copy-in --user ci --copy-out /src/build-package "$out/package" \
  --env DEB_BUILD_OPTIONS="nocheck parallel=$jobs" -- bash -euo pipefail -c '
    mkdir -p build-package/marlowen
    git ls-files -z | tar -c --null -T - -f - | tar -x -f - -C build-package/marlowen
    cd build-package/marlowen
    dpkg-buildpackage -us -uc -b -Pnocheck >../build.log 2>&1 || { tail -60 ../build.log; exit 1; }
    rm -rf ../marlowen' || { echo "autopkgtest.sh: the package build failed"; exit 1; }
debs=("$out"/package/*.deb)
[ -f "${debs[0]}" ] || { echo "autopkgtest.sh: no package was built"; exit 1; }
echo "$(basename -a "${debs[@]}" | tr '\n' ' ')($((SECONDS - started)) s)"

logs=.ci-cache/logs
mkdir -p "$logs"
run_test() {  # NAME: the test, in a testbed of its own; its whole output in $logs/
  local name=$1 started=$SECONDS status=0 log=$logs/autopkgtest-$1.log
  bash .ci/testbed run autopkgtest --copy-in --bind "$out/package" /debs -- bash -c '
    autopkgtest --setup-commands="apt-get update -q" --ignore-restrictions=breaks-testbed \
      --test-name="$1" /debs/marlowen_*.deb \
      /src/ -- null' autopkgtest "$name" >"$log" 2>&1 || status=$?
  if [ $status -eq 0 ]; then
    echo "== autopkgtest $name: passed ($((SECONDS - started)) s), its log: $log"
  else
    tail -80 "$log"
    echo "== autopkgtest $name: FAILED, autopkgtest's status $status ($((SECONDS - started)) s)"
    return 1
  fi
}

failed=0
running=0
at_once=$(((jobs + 1) / 2))
for name in $tests; do
  if [ $running -ge $at_once ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  run_test "$name" &
  running=$((running + 1))
done
while [ $running -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
[ $failed -eq 0 ] || exit 1
echo "autopkgtest: every test passed: $(tr '\n' ' ' <<<"$tests")"

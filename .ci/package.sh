#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian, installs it with dpkg, runs the installed
# marlowen from the PATH on a copy of the bundled example, shows its manual with man, verifies
# the systemd units it ships against the installed program, and removes the package again,
# checking that nothing of it is left. Needs root (dpkg).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash .ci/install-missing.sh dpkg-dev lintian man-db groff-base systemd

echo "== build the package"
cmake --preset package >/dev/null
cmake --build --preset package
cpack --preset package
version=$(sed -n 's/^project(marlowen VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=$root/build-package/marlowen_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "package.sh: no $deb"; exit 1; }

echo "== lintian"
# lintian warns that it runs as root; the check itself does not need it.
lintian_status=0
lintian_report=$(lintian --fail-on error,warning --display-info "$deb" 2>&1) || lintian_status=$?
grep -v 'root privileges' <<<"$lintian_report" || true
[ $lintian_status -eq 0 ] || { echo "lintian found errors or warnings"; exit 1; }

# Only one check at a time on this machine installs and removes the package.
exec 9>/tmp/marlowen-package-check.lock
flock 9
if dpkg-query -W -f='${Status}' marlowen 2>/dev/null | grep -q installed; then
  echo "package.sh: a marlowen package is already installed here; this check installs and" \
    "removes its own, so remove that one first (dpkg --purge marlowen)"
  exit 1
fi

# dpkg does not wait for the package lock another user of the machine holds: try again.
dpkg_waiting() {
  local attempt errors
  for attempt in $(seq 180); do
    if errors=$(dpkg "$@" 2>&1 >/dev/null); then
      return 0
    fi
    grep -qi lock <<<"$errors" || { echo "$errors"; return 1; }
    sleep 5
  done
  echo "$errors"
  return 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/marlowen-package.XXXXXX")
installed=0
finish() {
  if [ $installed -eq 1 ]; then
    dpkg_waiting --purge marlowen || true
  fi
  rm -rf "$work"
}
trap finish EXIT

dpkg-deb -c "$deb" | awk '{ sub(/^\./, "", $6); print $6 }' >"$work/contents"
echo "== dpkg -i"
dpkg_waiting -i "$deb"
installed=1

echo "== marlowen from the PATH on a copy of the example"
[ "$(command -v marlowen)" = /usr/bin/marlowen ] ||
  { echo "marlowen on the PATH is $(command -v marlowen), not /usr/bin/marlowen"; exit 1; }
mkdir -p "$work/run/queue"
cp -R examples/mail examples/files "$work/run/"
(cd "$work/run" && marlowen 'mail/..\queue/File Robot/.TIC/1' >"$work/console") ||
  { echo "marlowen failed:"; cat "$work/console"; exit 1; }
grep -qx 'Finished!' "$work/console" || { echo "no Finished! in:"; cat "$work/console"; exit 1; }
expect_entry() {  # NAME LINE...: the entry holds exactly these lines, each ended by CR LF
  local name=$1
  shift
  printf '%s\r\n' "$@" >"$work/expected"
  cmp "$work/expected" "$work/run/queue/$name" || { echo "entry $name is wrong"; exit 1; }
}
expect_entry Q-00109L.006 'N T ..\files\NEWS.ZIP NEWS.ZIP'
expect_entry Q-00106Y.00C 'C T ..\files\NODELIST.TIC NODELIST.TIC' \
  'C T ..\files\NODELIST.ZIP NODELIST.ZIP'
expect_entry Q-00209L.006 'H T ..\files\WEEKLY.TIC WEEKLY.TIC' 'H T ..\files\WEEKLY.ZIP WEEKLY.ZIP'
expect_entry Q-POINT.003 'N T ..\files\POINTS.ZIP POINTS.ZIP'
[ "$(ls "$work/run/queue" | wc -l)" -eq 4 ] || { echo "more entries than expected"; exit 1; }
for message in 1 3 4 5; do
  [ "$(od -An -tx1 -j186 -N2 "$work/run/mail/$message.MSG")" = " ff ff" ] ||
    { echo "$message.MSG is not marked as converted"; exit 1; }
done
echo "converted as expected"

echo "== man marlowen"
MANPAGER=cat MANWIDTH=80 man --warnings marlowen >"$work/manual" 2>"$work/man-errors"
if [ -s "$work/man-errors" ]; then
  echo "man marlowen warns:"
  cat "$work/man-errors"
  exit 1
fi
grep -q 'marlowen - hand netmail file attaches' "$work/manual" ||
  { echo "man marlowen shows no manual"; exit 1; }
sed -n '1,12p' "$work/manual"

echo "== systemd-analyze on the shipped units"
units=(/usr/share/doc/marlowen/examples/marlowen.service /usr/share/doc/marlowen/examples/marlowen.timer)
# verify only warns about a key it does not know or a value it cannot read: fail on any word.
if ! systemd-analyze verify "${units[@]}" >"$work/verify" 2>&1 || [ -s "$work/verify" ]; then
  echo "systemd-analyze verify:"
  cat "$work/verify"
  exit 1
fi
echo "units verified"
# The hardening is kept: systemd's rating of the service's exposure stays at 1.0 or below (the
# threshold counts tenths), "safe".
systemd-analyze security --offline=yes --threshold=10 "${units[0]}" | tail -1

echo "== dpkg --purge"
dpkg_waiting --purge marlowen
installed=0
left=0
while read -r path; do
  case $path in
    /usr/ | /usr/bin/ | /usr/share/ | /usr/share/doc/ | /usr/share/man/ | /usr/share/man/man1/) ;;
    *) if [ -e "$path" ]; then echo "left behind: $path"; left=1; fi ;;
  esac
done <"$work/contents"
if dpkg-query -W marlowen >/dev/null 2>&1; then
  echo "dpkg still knows marlowen"
  left=1
fi
[ $left -eq 0 ]
echo "package installed, ran and removed cleanly: $(basename "$deb")"

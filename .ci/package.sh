#!/usr/bin/env bash
# The Debian packages, with the README's commands: built from debian/ with dpkg-buildpackage
# (the tests run in the build; a second build from another path must give the same .deb),
# cross-built for arm64 (its tests under qemu-user) and armhf, and checked with lintian. The
# binaries of all three, the foreign ones under qemu-user, must leave the bundled example as
# the same files. Then the amd64 package is installed: the user ftn, the units (not enabled),
# the conffile; the service's own command runs as systemd would start it, first as shipped
# (it must fail, and its log say so), then on a copy of the example; and the package is purged,
# leaving nothing but the user. Needs root (dpkg).
set -euo pipefail
cd "$(dirname "$0")/.."

build_dependencies=(debhelper cmake ninja-build g++ googletest python3-pyte crashmail groff-base
  crossbuild-essential-arm64 crossbuild-essential-armhf crossbuild-essential-armel qemu-user)
bash .ci/install-missing.sh dpkg-dev lintian man-db systemd logrotate "${build_dependencies[@]}"

readme_command() {  # MARKER: the command on the line after it in the README
  local command
  command=$(awk -v marker="$1" '$0 == marker { getline; print; exit }' README.md)
  [ -n "$command" ] || { echo "package.sh: no command after '$1' in README.md" >&2; exit 1; }
  printf '%s' "$command"
}
native_command=$(readme_command '# The Debian package, built and tested, ../marlowen_*_amd64.deb:')
arm64_command=$(readme_command '# Cross-built for arm64, the tests run under qemu-user:')
armhf_command=$(readme_command '# Cross-built for armhf, without the tests:')
armv6_command=$(readme_command '# One static program for ARMv6, build-armv6/marlowen-0.1.0-armv6-static.tar.gz:')

work=$(mktemp -d "${TMPDIR:-/tmp}/marlowen-package.XXXXXX")
chmod 755 "$work"  # the user ftn runs the example below it
installed=0
made_ftn=0
finish() {
  if [ $installed -eq 1 ]; then
    dpkg_waiting --purge marlowen || true
  fi
  # ftn's uid 64000 lies outside the system range, where deluser --system leaves it alone.
  if [ $made_ftn -eq 1 ] && getent passwd ftn >/dev/null; then
    userdel ftn >/dev/null 2>&1 || true
    groupdel ftn >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap finish EXIT

# The checkout's files, as a clean clone has them, in two folders of different paths.
mkdir -p "$work/source"
git ls-files -co --exclude-standard -z | tar -c --null -T - -f - | tar -x -f - -C "$work/source"
one=$work/one/marlowen
two=$work/two/a/longer/path/marlowen
mkdir -p "$(dirname "$one")" "$(dirname "$two")"
cp -a "$work/source" "$one"
mv "$work/source" "$two"
export DEB_BUILD_OPTIONS="parallel=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
version=$(dpkg-parsechangelog -S Version)
build() {  # NAME COMMAND: the build in the first copy, its output shown only on failure
  local name=$1 command=$2 started=$SECONDS
  echo "$ $command"
  (cd "$one" && bash -euo pipefail -c "$command") >"$work/$name.log" 2>&1 ||
    { tail -60 "$work/$name.log"; echo "package.sh: the $name build failed"; exit 1; }
  grep -E 'tests passed|Total Test time' "$work/$name.log" || true
  echo "($name: $((SECONDS - started)) s)"
}

echo "== the package, built and tested"
build amd64 "$native_command"
deb=$work/one/marlowen_${version}_amd64.deb
[ -f "$deb" ] || { echo "package.sh: no $deb"; exit 1; }

echo "== the same package from another path"
(cd "$two" && DEB_BUILD_OPTIONS="$DEB_BUILD_OPTIONS nocheck" dpkg-buildpackage -us -uc -b -Pnocheck) \
  >"$work/again.log" 2>&1 || { tail -40 "$work/again.log"; exit 1; }
cmp "$deb" "$work/two/a/longer/path/marlowen_${version}_amd64.deb" ||
  { echo "package.sh: two builds from two paths differ"; exit 1; }
echo "bit-identical: $(basename "$deb")"

echo "== cross-built for arm64 and armhf"
build arm64 "$arm64_command"
build armhf "$armhf_command"
build armv6 "$armv6_command"
tarball=$one/build-armv6/marlowen-${version}-armv6-static.tar.gz
[ -f "$tarball" ] || { echo "package.sh: no $tarball"; exit 1; }

echo "== lintian"
# lintian warns that it runs as root; the check itself does not need it.
lintian_status=0
report=$(lintian --fail-on error,warning --display-info \
  "$work/one/marlowen_${version}"_{amd64,arm64,armhf}.changes 2>&1) || lintian_status=$?
grep -v 'root privileges' <<<"$report" || true
[ $lintian_status -eq 0 ] || { echo "lintian: errors or warnings in the packages"; exit 1; }

echo "== the bundled example, by each package's marlowen"
# A whole cycle: a run that converts, the mailer emptying the entries, a run that cleans up.
run_example() {  # NAME COMMAND...: the cycle by COMMAND, in the folder $work/example-NAME
  local name=$1 place=$work/example-$1
  shift
  mkdir -p "$place/node/queue"
  cp -R examples/mail examples/files "$place/node/"
  (cd "$place/node" && "$@" 'mail/..\queue/File Robot/.TIC/1' >"$place/first-run" &&
    find queue -type f -exec truncate -s 0 {} + &&
    "$@" 'mail/..\queue/File Robot/.TIC/1' >"$place/second-run") ||
    { echo "package.sh: the $name marlowen failed on the example"; exit 1; }
}
for arch in amd64 arm64 armhf; do
  dpkg-deb -x "$work/one/marlowen_${version}_$arch.deb" "$work/unpacked-$arch"
done
mkdir "$work/unpacked-armv6"
tar -xzf "$tarball" -C "$work/unpacked-armv6"
armv6_program=$work/unpacked-armv6/marlowen-${version}-armv6-static/bin/marlowen
if readelf -l "$armv6_program" | grep -q 'program interpreter'; then
  echo "package.sh: the ARMv6 program is not static"
  exit 1
fi
run_example amd64 "$work/unpacked-amd64/usr/bin/marlowen"
run_example arm64 qemu-aarch64 -L /usr/aarch64-linux-gnu "$work/unpacked-arm64/usr/bin/marlowen"
run_example armhf qemu-arm -L /usr/arm-linux-gnueabihf "$work/unpacked-armhf/usr/bin/marlowen"
# A Raspberry Pi 1's processor, which knows no ARMv7 instruction.
run_example armv6 qemu-arm -cpu arm1176 "$armv6_program"
grep -c -- '-->' "$work/example-amd64/first-run" >/dev/null ||
  { echo "package.sh: the example converted nothing"; exit 1; }
for arch in arm64 armhf armv6; do
  diff -r "$work/example-amd64" "$work/example-$arch" ||
    { echo "package.sh: the $arch marlowen leaves the example otherwise than amd64"; exit 1; }
done
echo "arm64, armhf and ARMv6 leave the example as amd64 does: $(ls "$work/example-amd64/node/mail" | wc -l) messages left"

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

getent passwd ftn >/dev/null || made_ftn=1
dpkg-deb -c "$deb" | awk '{ sub(/^\./, "", $6); print $6 }' >"$work/contents"
echo "== dpkg -i"
dpkg_waiting -i "$deb"
installed=1

echo "== what the install set up"
getent passwd ftn >/dev/null || { echo "package.sh: no user ftn"; exit 1; }
for program in marlowen marlowen-bso; do
  [ "$(command -v $program)" = /usr/bin/$program ] ||
    { echo "$program on the PATH is $(command -v $program), not /usr/bin/$program"; exit 1; }
done
cycle=/usr/libexec/marlowen/marlowen-cycle
[ -x $cycle ] || { echo "package.sh: no $cycle"; exit 1; }
unit_folder=$(dirname "$(dpkg -L marlowen | grep '/systemd/system/marlowen.service$')")
service=$unit_folder/marlowen.service
[ -f "$unit_folder/marlowen.timer" ] || { echo "package.sh: no marlowen.timer"; exit 1; }
if find /etc/systemd/system -name 'marlowen.*' | grep -q .; then
  echo "package.sh: the units are enabled before the command line is set:"
  find /etc/systemd/system -name 'marlowen.*'
  exit 1
fi
dpkg-query -W -f='${Conffiles}\n' marlowen | grep -q '^ /etc/default/marlowen ' ||
  { echo "package.sh: /etc/default/marlowen is no conffile"; exit 1; }
[ -f /usr/share/doc/marlowen/README.md.gz ] || { echo "package.sh: no README"; exit 1; }
# verify only warns about a key it does not know or a value it cannot read: fail on any word.
if ! systemd-analyze verify "$service" "$unit_folder/marlowen.timer" >"$work/verify" 2>&1 ||
  [ -s "$work/verify" ]; then
  echo "systemd-analyze verify:"
  cat "$work/verify"
  exit 1
fi
# The hardening is kept: systemd's rating of the service's exposure stays at 1.0 or below (the
# threshold counts tenths), "safe".
systemd-analyze security --offline=yes --threshold=10 "$service" | tail -1
logrotate --debug /etc/logrotate.d/marlowen >"$work/logrotate" 2>&1 ||
  { cat "$work/logrotate"; echo "package.sh: logrotate refuses the rule"; exit 1; }
for program in marlowen marlowen-bso; do
  MANPAGER=cat MANWIDTH=80 man --warnings $program >"$work/manual" 2>"$work/man-errors"
  [ ! -s "$work/man-errors" ] || { echo "man $program warns:"; cat "$work/man-errors"; exit 1; }
  grep -Eq "^ *$program +- " "$work/manual" || { echo "man $program shows no manual"; exit 1; }
done
echo "user ftn, units in $unit_folder (not enabled), conffile, logrotate rule, README, manuals"

log=/var/log/ftn/marlowen.log
echo "== the service as shipped: fails at once, and its log says so"
status=0
python3 .ci/run_unit.py "$service" || status=$?
printf 'Marlowen -=- a Flintmoor utility by Talvorne.\nOh oh!  Orrick must have messed something up in the code.\nExiting with ErrorLevel = 1.\n' >"$work/unset"
[ $status -eq 1 ] && cmp "$work/unset" "$log" ||
  { echo "package.sh: the service as shipped gave status $status and the log:"; cat "$log"; exit 1; }
echo "status 1; the log shows the banner and the failure, no 'Scanning *.MSG headers...'"

echo "== the service on a copy of the example"
node=$work/node
mkdir -p "$node/queue"
cp -R examples/mail examples/files "$node/"
chown -R ftn:ftn "$node"
: >"$log"
printf "MARLOWEN_COMMAND_LINE='%s/File Robot/.TIC/1'\n" \
  "$(tr / '\\' <<<"$node/mail")/..\\queue" >>/etc/default/marlowen
python3 .ci/run_unit.py "$service" || { echo "package.sh: the service failed:"; cat "$log"; exit 1; }
grep -qx 'Finished!' "$log" || { echo "no Finished! in:"; cat "$log"; exit 1; }
expect_entry() {  # NAME LINE...: the entry holds exactly these lines, each ended by CR LF
  local name=$1
  shift
  printf '%s\r\n' "$@" >"$work/expected"
  cmp "$work/expected" "$node/queue/$name" || { echo "entry $name is wrong"; exit 1; }
  [ "$(stat -c '%U %a' "$node/queue/$name")" = "ftn 660" ] ||
    { echo "entry $name: $(stat -c '%U %a' "$node/queue/$name"), not ftn's with mode 660"; exit 1; }
}
expect_entry Q-00109L.006 'N T ..\files\NEWS.ZIP NEWS.ZIP'
expect_entry Q-00106Y.00C 'C T ..\files\NODELIST.TIC NODELIST.TIC' \
  'C T ..\files\NODELIST.ZIP NODELIST.ZIP'
expect_entry Q-00209L.006 'H T ..\files\WEEKLY.TIC WEEKLY.TIC' 'H T ..\files\WEEKLY.ZIP WEEKLY.ZIP'
expect_entry Q-POINT.003 'N T ..\files\POINTS.ZIP POINTS.ZIP'
[ "$(ls "$node/queue" | wc -l)" -eq 4 ] || { echo "more entries than expected"; exit 1; }
for message in 1 3 4 5; do
  [ "$(od -An -tx1 -j186 -N2 "$node/mail/$message.MSG")" = " ff ff" ] ||
    { echo "$message.MSG is not marked as converted"; exit 1; }
done
echo "converted as ftn, entries of mode 660, the console in $log"

echo "== the service with marlowen-bso, beside binkd's outbound"
# The entries above go to the outbound; a message that marlowen cannot convert (read-only)
# makes the run fail, and must not keep them back.
outbound=$node/outb
mkdir "$outbound"
chown ftn:ftn "$outbound"
python3 tools/make_message.py "$node/mail/7.MSG" --subject '..\files\NEWS.ZIP' --dest 345/7
chmod 444 "$node/mail/7.MSG"
printf 'MARLOWEN_BSO_OPTIONS="--outbound %s --address 1:234/5"\n' "$outbound" >>/etc/default/marlowen
: >"$log"
status=0
python3 .ci/run_unit.py "$service" || status=$?
[ $status -eq 1 ] || { echo "package.sh: the service gave status $status:"; cat "$log"; exit 1; }
expect_flow() {  # FLOW FILE...: the flow file lists exactly these files of the example
  local flow=$outbound/$1 file
  shift
  for file in "$@"; do realpath "$node/files/$file"; done >"$work/expected"
  tr -d '\r' <"$flow" | while IFS= read -r line; do realpath -e -- "$line"; done | sort >"$work/listed"
  cmp "$work/expected" "$work/listed" || { echo "flow file $flow is wrong:"; cat "$flow"; exit 1; }
  [ "$(stat -c '%U %a' "$flow")" = "ftn 660" ] ||
    { echo "flow file $flow: $(stat -c '%U %a' "$flow"), not ftn's with mode 660"; exit 1; }
}
expect_flow 01590006.flo NEWS.ZIP
expect_flow 00fa000c.clo NODELIST.TIC NODELIST.ZIP
expect_flow ../outb.002/01590006.hlo WEEKLY.TIC WEEKLY.ZIP
expect_flow 01590006.pnt/00000003.flo POINTS.ZIP
rm "$node/mail/7.MSG"
# binkd sends them and deletes the flow files; the next run cleans up the messages.
find "$outbound" "$outbound.002" -name '*.?lo' -delete
python3 .ci/run_unit.py "$service" || { echo "package.sh: the service failed:"; cat "$log"; exit 1; }
for message in 1 3 4 5; do
  [ ! -e "$node/mail/$message.MSG" ] || { echo "$message.MSG was not cleaned up:"; cat "$log"; exit 1; }
done
[ -z "$(ls "$node/queue")" ] || { echo "entries left: $(ls "$node/queue")"; exit 1; }
echo "handed over beside a failing marlowen run (status 1), cleaned up once sent"

echo "== dpkg --purge"
dpkg_waiting --purge marlowen
installed=0
left=0
while read -r path; do
  case $path in
    / | /etc/ | /etc/default/ | /etc/logrotate.d/ | /lib/ | /lib/systemd/ | /lib/systemd/system/ | \
      /usr/ | /usr/bin/ | /usr/libexec/ | /usr/share/ | /usr/share/doc/ | /usr/share/man/ | \
      /usr/share/man/man1/ | \
      /var/ | /var/log/) ;;
    *) if [ -e "$path" ]; then echo "left behind: $path"; left=1; fi ;;
  esac
done <"$work/contents"
for path in /etc/default/marlowen "$log"; do
  if [ -e "$path" ]; then echo "left behind: $path"; left=1; fi
done
if dpkg-query -W marlowen >/dev/null 2>&1; then
  echo "dpkg still knows marlowen"
  left=1
fi
getent passwd ftn >/dev/null || { echo "package.sh: the purge removed the user ftn"; left=1; }
[ $left -eq 0 ]
echo "package installed, ran and purged, the user ftn kept: $(basename "$deb")"

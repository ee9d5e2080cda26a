#!/usr/bin/env bash
# The Debian packages for other machines, with the README's commands: the amd64 package built
# from two paths must be the same bit for bit; cross-built for arm64 (its tests under
# qemu-user), armhf and the static ARMv6 program, all checked with lintian; the binaries of all
# of them, the foreign ones under qemu-user, must leave the bundled example as the same files.
# (The amd64 package's build with its tests is .ci/check's, its install .ci/autopkgtest.sh's.)
# Installs nothing: .ci/run runs it in a testbed that has its packages (.ci/testbeds/cross).
set -euo pipefail
cd "$(dirname "$0")/.."

bash .ci/require.sh dpkg-dev debhelper fakeroot lintian cmake ninja-build g++ googletest \
  python3-pyte crashmail groff-base crossbuild-essential-arm64 crossbuild-essential-armhf \
  crossbuild-essential-armel qemu-user

readme_command() {  # MARKER: the command on the line after it in the README
  local command
  command=$(awk -v marker="$1" '$0 == marker { getline; print; exit }' README.md)
  [ -n "$command" ] || { echo "cross.sh: no command after '$1' in README.md" >&2; exit 1; }
  printf '%s' "$command"
}
arm64_command=$(readme_command '# Cross-built for arm64, the tests run under qemu-user:')
armhf_command=$(readme_command '# Cross-built for armhf, without the tests:')
armv6_command=$(readme_command '# One static program for ARMv6, build-armv6/marlowen-0.1.0-armv6-static.tar.gz:')

work=$(mktemp -d "${TMPDIR:-/tmp}/marlowen-package.XXXXXX")
chmod 755 "$work"  # tests run the program below it as another user
trap 'rm -rf "$work"' EXIT

# The checkout's files, as a clean clone has them, in two folders of different paths, both
# outside the checkout: below it, the compiler cache hands the compiler relative paths
# (CCACHE_BASEDIR), which changes the objects, and its hits would stand in for a compilation.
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
    { tail -60 "$work/$name.log"; echo "cross.sh: the $name build failed"; exit 1; }
  grep -E 'tests passed|Total Test time' "$work/$name.log" || true
  echo "($name: $((SECONDS - started)) s)"
}

echo "== the amd64 package from two paths"
build amd64 "DEB_BUILD_OPTIONS='$DEB_BUILD_OPTIONS nocheck' dpkg-buildpackage -us -uc -b -Pnocheck"
deb=$work/one/marlowen_${version}_amd64.deb
[ -f "$deb" ] || { echo "cross.sh: no $deb"; exit 1; }
(cd "$two" && DEB_BUILD_OPTIONS="$DEB_BUILD_OPTIONS nocheck" dpkg-buildpackage -us -uc -b -Pnocheck) \
  >"$work/again.log" 2>&1 || { tail -40 "$work/again.log"; exit 1; }
cmp "$deb" "$work/two/a/longer/path/marlowen_${version}_amd64.deb" ||
  { echo "cross.sh: two builds from two paths differ"; exit 1; }
echo "bit-identical: $(basename "$deb")"

echo "== cross-built for arm64 and armhf"
build arm64 "$arm64_command"
build armhf "$armhf_command"
build armv6 "$armv6_command"
tarball=$one/build-armv6/marlowen-${version}-armv6-static.tar.gz
[ -f "$tarball" ] || { echo "cross.sh: no $tarball"; exit 1; }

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
    { echo "cross.sh: the $name marlowen failed on the example"; exit 1; }
}
for arch in amd64 arm64 armhf; do
  dpkg-deb -x "$work/one/marlowen_${version}_$arch.deb" "$work/unpacked-$arch"
done
mkdir "$work/unpacked-armv6"
tar -xzf "$tarball" -C "$work/unpacked-armv6"
armv6_program=$work/unpacked-armv6/marlowen-${version}-armv6-static/bin/marlowen
if readelf -l "$armv6_program" | grep -q 'program interpreter'; then
  echo "cross.sh: the ARMv6 program is not static"
  exit 1
fi
run_example amd64 "$work/unpacked-amd64/usr/bin/marlowen"
run_example arm64 qemu-aarch64 -L /usr/aarch64-linux-gnu "$work/unpacked-arm64/usr/bin/marlowen"
run_example armhf qemu-arm -L /usr/arm-linux-gnueabihf "$work/unpacked-armhf/usr/bin/marlowen"
# A Raspberry Pi 1's processor, which knows no ARMv7 instruction.
run_example armv6 qemu-arm -cpu arm1176 "$armv6_program"
grep -c -- '-->' "$work/example-amd64/first-run" >/dev/null ||
  { echo "cross.sh: the example converted nothing"; exit 1; }
for arch in arm64 armhf armv6; do
  diff -r "$work/example-amd64" "$work/example-$arch" ||
    { echo "cross.sh: the $arch marlowen leaves the example otherwise than amd64"; exit 1; }
done
echo "arm64, armhf and ARMv6 leave the example as amd64 does: $(ls "$work/example-amd64/node/mail" | wc -l) messages left"

#!/usr/bin/env bash
# The unit tests on a file system that finds names in any letter case and keeps no links, no
# modes and no owners: exFAT through FUSE (exfat-fuse) on a loop device, as USB sticks and
# containers mount it. Every test must pass or skip with the reason it gives (the file system
# lacks what it needs); the reasons are listed. Needs root, /dev/fuse and a free loop device.
# (The kernel's own vfat and exfat are often not there, a testbed's container among them;
# fusefat hung here on the overlapping-runs tests, so FAT itself is not tried.)
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup-tests.sh
bash .ci/require.sh exfat-fuse exfatprogs util-linux
for need in /dev/fuse /dev/loop-control; do
  [ -e "$need" ] || { echo "exFAT: $need is missing here; this job needs FUSE and loop devices" >&2; exit 1; }
done
cmake --preset test >/dev/null
cmake --build --preset test
work=$(mktemp -d)
image=$work/exfat.img
mountpoint=$work/mounted
device=
cleanup() {
  if mountpoint -q "$mountpoint"; then umount "$mountpoint" || umount -l "$mountpoint"; fi
  if [ -n "$device" ]; then losetup -d "$device" || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
truncate -s 256M "$image"
mkfs.exfat "$image" >/dev/null
device=$(losetup --find --show "$image") ||
  { echo "exFAT: no loop device for the image (losetup)" >&2; exit 1; }
mkdir "$mountpoint"
mount.exfat-fuse "$device" "$mountpoint" ||
  { echo "exFAT: mount.exfat-fuse $device failed" >&2; exit 1; }
log=$work/tests.log
started=$SECONDS
if ! TMPDIR=$mountpoint build-test/tests/marlowen_tests --gtest_brief=1 >"$log" 2>&1; then
  grep -B20 'FAILED' "$log" >&2 || cat "$log" >&2
  echo "exFAT through FUSE: the unit tests above failed" >&2
  exit 1
fi
skipped=$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) tests*\.$/\1/p' "$log")
echo "exFAT through FUSE: the unit tests passed in $((SECONDS - started)) s; ${skipped:-none}" \
  "skipped, for these reasons:"
grep -A1 ': Skipped$' "$log" | grep -v ': Skipped$' | grep -v '^--$' | sort | uniq -c || true

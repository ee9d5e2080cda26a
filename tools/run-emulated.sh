#!/usr/bin/env bash
# tools/run-emulated.sh CPU SYSROOT COMMAND...: runs COMMAND so that the programs of another
# architecture it starts, at any depth, run under qemu-user (qemu-CPU, with the libraries of
# SYSROOT, e.g. aarch64 /usr/aarch64-linux-gnu). The kernel hands them to qemu through a
# binfmt_misc of a private user namespace: the machine's own binfmt settings stay as they are.
# Run as root, every user id stands for itself in that namespace (tests hand files to other
# users); otherwise only the caller's, as root.
set -euo pipefail
[ $# -ge 3 ] || { echo "usage: $0 CPU SYSROOT COMMAND..." >&2; exit 2; }
cpu=$1 sysroot=$2
shift 2
# The ELF header of an executable or position-independent program of the CPU, little-endian.
case $cpu in
  aarch64) magic='\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00' ;;
  arm) magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x28\x00' ;;
  *) echo "run-emulated.sh: no ELF header known for $cpu" >&2; exit 2 ;;
esac
mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
emulator=$(command -v "qemu-$cpu") || { echo "run-emulated.sh: no qemu-$cpu (qemu-user)" >&2; exit 1; }
export QEMU_LD_PREFIX=$sysroot

inside='
  mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  printf "%s" ":marlowen-$1:M::$2:$3:$4:F" >/proc/sys/fs/binfmt_misc/register
  shift 4
  exec "$@"'
if [ "$(id -u)" -ne 0 ]; then
  exec unshare --user --map-root-user --mount bash -euo pipefail -c "$inside" \
    run-emulated "$cpu" "$magic" "$mask" "$emulator" "$@"
fi
# The namespace waits on a pipe until its identity map of user and group ids is written.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkfifo "$work/mapped"
unshare --user --mount bash -euo pipefail -c 'read -r _ <"$0"; '"$inside" "$work/mapped" \
  "$cpu" "$magic" "$mask" "$emulator" "$@" &
namespace=$!
while [ "$(readlink /proc/$namespace/ns/user)" = "$(readlink /proc/self/ns/user)" ]; do
  sleep 0.01
done
echo '0 0 4294967295' >/proc/$namespace/uid_map
echo '0 0 4294967295' >/proc/$namespace/gid_map
echo mapped >"$work/mapped"
status=0
wait $namespace || status=$?
exit $status

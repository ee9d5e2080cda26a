#!/usr/bin/env bash
# .ci/install-missing.sh PACKAGE...: installs, with apt-get, those of the Debian packages named
# that are not installed yet. Other users of the machine may hold the package lock: wait for it.
set -euo pipefail
missing=()
for package in "$@"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "CI needs packages that are not installed; as root, run:"
  echo "  apt-get install -y ${missing[*]}"
  exit 1
fi
echo "Installing: ${missing[*]}"
lock=(-o DPkg::Lock::Timeout=900)
# The lists lock of an update is not covered by the timeout: try again while it is held.
for attempt in $(seq 30); do
  apt-get "${lock[@]}" update -qq && break
  [ "$attempt" -eq 30 ] && exit 1
  sleep 10
done
DEBIAN_FRONTEND=noninteractive apt-get "${lock[@]}" install -y -qq "${missing[@]}"

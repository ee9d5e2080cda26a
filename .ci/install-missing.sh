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
bash "$(dirname "$0")/../tools/apt-install.sh" "${missing[@]}"

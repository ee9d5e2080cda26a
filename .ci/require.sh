#!/usr/bin/env bash
# .ci/require.sh PACKAGE...: stops with the one apt-get line to run, as root, when any of the
# Debian packages named is not installed. CI installs nothing itself: its jobs run in testbeds
# that have their packages (.ci/testbeds/), and on a developer's machine the developer decides.
# A package of another architecture (wine32:i386) also needs that architecture added to dpkg.
set -euo pipefail
missing=()
for package in "$@"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Missing Debian packages: ${missing[*]}. Install them as root with"
for package in "${missing[@]}"; do
  case $package in
    *:*) ! dpkg --print-foreign-architectures | grep -qx "${package#*:}" &&
      echo "  dpkg --add-architecture ${package#*:} && apt-get update" ;;
  esac
done | sort -u
echo "  apt-get install -y ${missing[*]}"
exit 1

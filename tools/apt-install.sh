#!/usr/bin/env bash
# tools/apt-install.sh PACKAGE...: installs the Debian packages named with apt-get, as root.
# Other users of the machine may hold the package lock for a while: it waits for them.
set -euo pipefail
lock=(-o DPkg::Lock::Timeout=900)
# The lists lock of an update is not covered by the timeout: try again while it is held.
for ((attempt = 1; ; attempt++)); do
  apt-get "${lock[@]}" update -qq && break
  [ "$attempt" -eq 30 ] && exit 1
  sleep 10
done
DEBIAN_FRONTEND=noninteractive apt-get "${lock[@]}" install -y -qq "$@"

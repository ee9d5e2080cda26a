#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine: wine-run.sh PREFIX PROGRAM [ARGUMENT...]
#
# The prefix is made on first use. A wineserver is started first, and Wine's helper processes
# with it, all with their output on /dev/null: started by the program itself, they would hold
# its stderr open until the server ends, and CTest would wait for them. The server ends 30 s
# after its last program, unless CI has started one of its own for the prefix, which CI stops.
set -eu
prefix=$1
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES=winedbg.exe=d
wine=/usr/lib/wine/wine64

# Runs a command of Wine's own with no stream of this program: every descriptor above 2 closed
# (bash, since sh takes a single digit only in a redirection), the others on /dev/null.
quietly() {
  (
    for descriptor in /proc/self/fd/*; do
      descriptor=${descriptor##*/}
      if [ "$descriptor" -gt 2 ]; then
        eval "exec $descriptor>&-"
      fi
    done
    exec "$@"
  ) </dev/null >/dev/null 2>&1
}

mkdir -p "$prefix"
(
  flock 9
  # The server writes the prefix's registry files only later: a mark of its own tells that the
  # prefix has been made.
  if [ ! -f "$prefix.made" ]; then
    quietly wineserver -p30 || true
    quietly "$wine" wineboot.exe -i
    touch "$prefix.made"
  elif quietly wineserver -p30; then
    quietly "$wine" wineboot.exe
  fi
) 9>"$prefix.lock"
exec "$wine" "$@"

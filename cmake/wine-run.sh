#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine: wine-run.sh PREFIX PROGRAM [ARGUMENT...]
#
# The prefix is made on first use. A wineserver is started first, and Wine's helper processes
# with it, all with their output on /dev/null: started by the program itself, they would hold
# its stderr open until the server ends, and CTest would wait for them. The server ends 30 s
# after its last program, unless CI has started one of its own for the prefix, which CI stops.
#
# Whichever way the program ends (its end, a failed test, a signal), every Wine process it has
# started ends with it: a console process or a program that a test started and lost would
# otherwise live on, holding the output pipe that CTest reads, so that the test could not end.
# Those processes carry a mark of this run in their environment; the other tests' processes of
# the same prefix, and the server and Wine's own services, which serve them all, carry none.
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

mark="MARLOWEN_WINE_RUN=$$.$(date +%s%N)"
program=
end_the_run() {  # every process with the mark: the program, if it still runs, and its own
  local pids
  pids=$(grep -lzxF "$mark" /proc/[0-9]*/environ 2>/dev/null | sed 's|^/proc/||; s|/environ$||')
  [ -z "$pids" ] || kill -KILL $pids 2>/dev/null || true
}
stop() {  # SIGNAL: ends the run as the signal would have ended the program, then this script
  trap - "$1"
  [ -z "$program" ] || kill -"$1" "$program" 2>/dev/null || true
  [ -z "$program" ] || wait "$program" || true
  end_the_run
  kill -"$1" $$
}
trap 'stop TERM' TERM
trap 'stop HUP' HUP
# A Ctrl-C on the terminal reaches the program as well, which ends its run its own way.
trap : INT
# In the background, so that a signal reaches this script at once; standard input is given
# explicitly, since a command in the background would get /dev/null.
env "$mark" "$wine" "$@" <&0 &
program=$!
while :; do
  status=0
  wait "$program" || status=$?
  kill -0 "$program" 2>/dev/null || break
done
end_the_run
exit "$status"

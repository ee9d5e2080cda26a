#!/usr/bin/env bash
# Shows one whole cycle on a copy of the bundled example: a run that converts the robot's file
# attaches into queue entries, a mailer that sends the files and empties its entries, and a
# run that cleans up after it.
#
# Each run's console is shown as its log would look: the program writes to a pipe, so it clears
# no screen and the first run stays readable above the second. The transient "Skipping" lines,
# which end in a carriage return so that the next line overwrites them, are shown each on a line
# of its own. The demo stops with the status of a run that fails.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
program=${MARLOWEN:-$here/build/marlowen}
scratch=$here/scratch
if [ ! -x "$program" ]; then
  echo "demo.sh: $program is missing; build it first: cmake --preset default && cmake --build --preset default" >&2
  exit 1
fi
rm -rf "$scratch"
mkdir -p "$scratch/queue"
cp -R "$here/examples/mail" "$here/examples/files" "$scratch/"

# Directories are written with backslashes: "/" separates the fields.
commandLine="$(echo "$scratch/mail" | tr / '\\')/$(echo "$scratch/queue" | tr / '\\')/File Robot/.TIC/1"

# The log with each carriage return made a line end, the blanks that pad a transient line (or
# blank it out) dropped.
show_log() {
  awk '{
    n = split($0, pieces, "\r"); shown = 0
    for (i = 1; i <= n; i++) {
      sub(/ +$/, "", pieces[i])
      if (pieces[i] != "") { print pieces[i]; shown = 1 }
    }
    if (!shown) print ""
  }'
}

run_marlowen() {
  local status
  set +e
  "$program" "$commandLine" | show_log
  status=${PIPESTATUS[0]}
  set -e
  echo "== Exit status $status"
  if [ "$status" -ne 0 ]; then
    echo "== The run failed; the demo stops here."
    exit "$status"
  fi
}

show_queue() {
  for entry in "$scratch"/queue/*; do
    [ -e "$entry" ] || { echo "  (no entries)"; return; }
    echo "  $(basename "$entry"):"
    sed 's/\r$//; s/^/    /' "$entry"
  done
}

echo "== First run: marlowen '$commandLine'"
run_marlowen
echo "== The queue entries now hold:"
show_queue

echo
echo "== The mailer sends the files and empties its entries."
for entry in "$scratch"/queue/*; do : > "$entry"; done

echo
echo "== Second run: the converted messages are cleaned up."
run_marlowen
echo "== Left in the mail folder: $(cd "$scratch/mail" && echo *)"
echo "== Left in the files folder: $(cd "$scratch/files" && echo *)"
echo "== Left in the queue folder:"
show_queue

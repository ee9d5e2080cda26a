#!/usr/bin/env bash
# Shows one whole cycle on a copy of the bundled example: a run that converts the robot's file
# attaches into queue entries, a mailer that sends the files and empties its entries, and a
# run that cleans up after it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
program=${MARLOWEN:-$here/build/marlowen}
scratch=$here/scratch
rm -rf "$scratch"
mkdir -p "$scratch/queue"
cp -R "$here/examples/mail" "$here/examples/files" "$scratch/"

# Directories are written with backslashes: "/" separates the fields.
commandLine="$(echo "$scratch/mail" | tr / '\\')/$(echo "$scratch/queue" | tr / '\\')/File Robot/.TIC/1"

show_queue() {
  for entry in "$scratch"/queue/*; do
    [ -e "$entry" ] || { echo "  (no entries)"; return; }
    echo "  $(basename "$entry"):"
    sed 's/\r$//; s/^/    /' "$entry"
  done
}

echo "== First run: marlowen '$commandLine'"
"$program" "$commandLine"
echo "== Exit status $?; the queue entries now hold:"
show_queue

echo
echo "== The mailer sends the files and empties its entries."
for entry in "$scratch"/queue/*; do : > "$entry"; done

echo
echo "== Second run: the converted messages are cleaned up."
"$program" "$commandLine"
echo "== Exit status $?; left in the mail folder: $(cd "$scratch/mail" && echo *)"
echo "== Left in the files folder: $(cd "$scratch/files" && echo *)"
show_queue

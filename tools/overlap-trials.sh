#!/usr/bin/env bash
# Two runs of marlowen started together, 20 times over, in the two ways runs overlap on a node:
# on one mail and queue directory (330 messages), and a conversion of one mail directory
# (2,000 new messages) while another one's clean-up (2,000 converted messages whose entries are
# empty) works on the same queue directory. Each trial must leave exactly what the two runs
# leave one after the other (in either order): every line once, none corrupt or lost, every
# message marked, no new file.
#
# Usage: tools/overlap-trials.sh [MARLOWEN] (default build-test/marlowen); TRIALS=20.
set -uo pipefail
cd "$(dirname "$0")/.."
marlowen=${1:-build-test/marlowen}
trials=${TRIALS:-20}
work=$(mktemp -d "${TMPDIR:-/tmp}/marlowen-overlap.XXXXXX")
trap 'rm -rf "$work"' EXIT

argument() {  # MAILDIR QUEUEDIR: the command line, directories written with backslashes
  printf '%s/%s/File Robot/.TIC/2' "${1//\//\\}" "${2//\//\\}"
}
run() { "$marlowen" "$(argument "$1" "$2")" >/dev/null; }
together() {  # MAIL1 MAIL2 QUEUE: both runs started at once; fails unless both exit 0
  run "$1" "$3" & local first=$!
  run "$2" "$3" & local second=$!
  wait "$first" && wait "$second"
}

mkdir -p "$work/one/mail" "$work/one/queue"
python3 bench/make_mail.py "$work/one/mail" 330 >/dev/null
cp -a "$work/one" "$work/one-sequential"
run "$work/one-sequential/mail" "$work/one-sequential/queue"
run "$work/one-sequential/mail" "$work/one-sequential/queue"
same=0
for _ in $(seq "$trials"); do
  rm -rf "$work/trial" && cp -a "$work/one" "$work/trial"
  together "$work/trial/mail" "$work/trial/mail" "$work/trial/queue" &&
    diff -r "$work/one-sequential" "$work/trial" >/dev/null && same=$((same + 1))
done
echo "one mail and queue directory, 330 messages: $same of $trials trials as one run after the other"

mkdir -p "$work/two/mail" "$work/two/mail2" "$work/two/queue"
python3 bench/make_mail.py "$work/two/mail" 2000 >/dev/null
python3 bench/make_mail.py "$work/two/mail2" 2000 --converted >/dev/null
# The converted messages' entries, empty: named by converting a copy of the new messages.
cp -a "$work/two" "$work/names"
run "$work/names/mail" "$work/names/queue"
for entry in "$work/names/queue"/*; do
  : >"$work/two/queue/$(basename "$entry")"
done
for order in "mail mail2" "mail2 mail"; do
  cp -a "$work/two" "$work/two-${order// /-}"
  for mail in $order; do
    run "$work/two-${order// /-}/$mail" "$work/two-${order// /-}/queue"
  done
done
same=0
for _ in $(seq "$trials"); do
  rm -rf "$work/trial" && cp -a "$work/two" "$work/trial"
  together "$work/trial/mail" "$work/trial/mail2" "$work/trial/queue" &&
    { diff -r "$work/two-mail-mail2" "$work/trial" >/dev/null ||
      diff -r "$work/two-mail2-mail" "$work/trial" >/dev/null; } && same=$((same + 1))
done
echo "a conversion and a clean-up into one queue directory, 2,000 + 2,000 messages:" \
  "$same of $trials trials as one run after the other"

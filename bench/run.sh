#!/usr/bin/env bash
# Benchmarks marlowen against plain programs that make only the file operations the work needs.
#
#   bench/run.sh                      # every group below, at 10,000 and 100,000 messages
#   ONLY="later cleanup" bench/run.sh # only the groups named
#   MILLION=1 bench/run.sh            # and the 1,000,000-message group (scan, convert, memory)
#   ONLY=million MILLION=1 bench/run.sh
#
# Groups: scan (skipped mail), convert (new mail), later (a second run over converted mail whose
# entries still hold lines), cleanup (converted mail whose entries are gone), case-convert (the
# queue directory written in another letter case), case-cleanup (suffix files named in another
# letter case in a files folder of 10,000 and of 100,000 files), million (opt-in; its halves are
# million-scan and million-convert).
#
# Settings (environment): SMALL (10000), LARGE (100000, 0 = off), HUGE (1000000), DESTINATIONS
# (1000), CASE_MESSAGES (10000 1000), RUNS (15), LARGE_RUNS (7), HUGE_RUNS (3), and for the
# benchmarks that put a fresh copy of their data in place before every run RESTORED_RUNS (9)
# and LARGE_RESTORED_RUNS (3); INTERLEAVE (0: the number of rounds in which the scan, later-run,
# clean-up, conversion and case-convert comparisons at 10,000 messages are timed again one run
# of each in turn, with bench/interleave.py), LARGE_INTERLEAVE (0: the same at 100,000) and
# HUGE_INTERLEAVE (3: the same at 1,000,000);
# BUILD_DIR (/tmp/marlowen-bench-build); BEFORE (64426ef: the commit built as marlowen_before,
# the program before it forced its queue lines to disk, run side by side in the scan, later-run
# and conversion benchmarks; empty = off); KEEP=1 keeps the data folder, whose path is printed.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(dirname "$HERE")
SMALL=${SMALL:-10000}
LARGE=${LARGE:-100000}
HUGE=${HUGE:-1000000}
DESTINATIONS=${DESTINATIONS:-1000}
CASE_MESSAGES=${CASE_MESSAGES:-10000 1000}
RUNS=${RUNS:-15}
LARGE_RUNS=${LARGE_RUNS:-7}
HUGE_RUNS=${HUGE_RUNS:-3}
RESTORED_RUNS=${RESTORED_RUNS:-9}
LARGE_RESTORED_RUNS=${LARGE_RESTORED_RUNS:-3}
BUILD_DIR=${BUILD_DIR:-/tmp/marlowen-bench-build}
BEFORE=${BEFORE-64426ef}
ONLY=${ONLY:-scan convert later cleanup case-convert case-cleanup}
INTERLEAVE=${INTERLEAVE:-0}
LARGE_INTERLEAVE=${LARGE_INTERLEAVE:-0}
HUGE_INTERLEAVE=${HUGE_INTERLEAVE:-3}
if [[ ${MILLION:-0} == 1 && " $ONLY " != *" million "* ]]; then
  ONLY="$ONLY million"
fi
ZONE=2
FILTER="File Robot"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/marlowen-bench.XXXXXX")
if [[ ${KEEP:-0} == 1 ]]; then
  echo "data kept in $WORK"
else
  trap 'rm -rf "$WORK"' EXIT
fi
RESULTS=$WORK/results
mkdir -p "$RESULTS"

step() { printf '\n== %s\n' "$*"; }
wanted() { [[ " $ONLY " == *" $1 "* ]]; }

# One word for hyperfine's command line (it splits commands the way a POSIX shell does).
sq() { printf "'%s'" "${1//\'/\'\\\'\'}"; }

# The program's command line: DOS-style directories, "/" between the five fields.
marlowen_argument() {  # MAILDIR QUEUEDIR
  local mail=${1//\//\\} queue=${2//\//\\}
  printf '%s' "$mail/$queue/$FILTER/.TIC/$ZONE"
}
marlowen_command() { printf '%s %s' "$(sq "$MARLOWEN")" "$(sq "$(marlowen_argument "$1" "$2")")"; }
run_marlowen() { eval "$(marlowen_command "$1" "$2")" >/dev/null; }

step "build (Release) in $BUILD_DIR"
cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DMARLOWEN_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target marlowen >/dev/null
CXX=${CXX:-c++}
for plain in plain_scan plain_convert plain_later; do
  "$CXX" -std=c++20 -O3 -DNDEBUG -pthread -o "$BUILD_DIR/$plain" "$HERE/$plain.cc"
done
MARLOWEN=$BUILD_DIR/marlowen
PLAIN_SCAN=$BUILD_DIR/plain_scan
PLAIN_CONVERT=$BUILD_DIR/plain_convert
PLAIN_LATER=$BUILD_DIR/plain_later
# The same program as of an earlier commit, side by side in the same hyperfine runs.
if [[ -n $BEFORE ]]; then
  step "build $BEFORE (Release) as marlowen_before"
  rm -rf "$BUILD_DIR/before-src"
  mkdir -p "$BUILD_DIR/before-src"
  git -C "$ROOT" archive "$BEFORE" | tar -x -C "$BUILD_DIR/before-src"
  cmake -S "$BUILD_DIR/before-src" -B "$BUILD_DIR/before" -DCMAKE_BUILD_TYPE=Release \
    -DMARLOWEN_TESTS=OFF >/dev/null
  cmake --build "$BUILD_DIR/before" -j"$(nproc)" --target marlowen >/dev/null
  MARLOWEN_BEFORE=$BUILD_DIR/before/marlowen
fi
# hyperfine arguments for marlowen_before on MAILDIR QUEUEDIR, nothing when BEFORE is empty.
before_run() {
  BEFORE_RUNS=()
  if [[ -n $BEFORE ]]; then
    BEFORE_RUNS=(-n marlowen_before "$(MARLOWEN=$MARLOWEN_BEFORE marlowen_command "$1" "$2")")
  fi
}

HYPERFINE=(hyperfine -N --output=null --style=basic)
count_files() { find "$1" -type f | wc -l; }
runs_for() { case $1 in "$SMALL") echo "$RUNS" ;; "$HUGE") echo "$HUGE_RUNS" ;; *) echo "$LARGE_RUNS" ;; esac; }
restored_runs_for() {
  case $1 in "$SMALL") echo "$RESTORED_RUNS" ;; "$HUGE") echo "$HUGE_RUNS" ;; *) echo "$LARGE_RESTORED_RUNS" ;; esac
}
sizes() {  # the message counts of the groups that run at 10,000 and 100,000
  echo "$SMALL"
  if (( LARGE > 0 )); then echo "$LARGE"; fi
}
make_mail() {  # DIR COUNT [make_mail.py options]
  local dir=$1 count=$2
  shift 2
  python3 "$HERE/make_mail.py" "$dir" "$count" --destinations "$DESTINATIONS" --zone "$ZONE" "$@"
}
# The command that puts PRISTINE in place at TARGET before a run: a fresh copy, or for a
# conversion of HUGE messages the copy made once and put back as it was by unconvert.py (ten
# times faster than removing and copying a million files, and less churn for the disk).
fresh_copy() {  # PRISTINE TARGET [unconvert]
  if [[ ${3:-} == unconvert ]]; then
    printf 'python3 %s %s %s' "$(sq "$HERE/unconvert.py")" "$(sq "$1")" "$(sq "$2")"
  else
    printf '%s %s %s' "$(sq "$HERE/restore.sh")" "$(sq "$1")" "$(sq "$2")"
  fi
}
# hyperfine with PREPARE (a fresh_copy command) run before every run.
restoring() {  # PREPARE hyperfine-arguments...
  local prepare=$1
  shift
  "${HYPERFINE[@]}" --prepare "$prepare" "$@"
}
peak_memory() {  # LABEL command... : max resident set size, in kB, into the results
  local label=$1
  shift
  /usr/bin/time -v "$@" 2>"$RESULTS/time-$label.txt" >/dev/null
  awk -F': ' '/Maximum resident set size/ {print $2}' "$RESULTS/time-$label.txt" \
    >"$RESULTS/rss-$label"
  echo "$label: max RSS $(cat "$RESULTS/rss-$label") kB"
}

# The same comparison once more with one run of each command in turn (interleave.py), when
# INTERLEAVE (at SMALL messages) or LARGE_INTERLEAVE (at LARGE) gives a number of rounds.
interleaved() {  # LABEL COUNT interleave.py-arguments...
  local label=$1 count=$2 rounds=0
  shift 2
  if [[ $count == "$SMALL" ]]; then
    rounds=$INTERLEAVE
  elif [[ $count == "$LARGE" ]]; then
    rounds=$LARGE_INTERLEAVE
  elif [[ $count == "$HUGE" ]]; then
    rounds=$HUGE_INTERLEAVE
  fi
  if (( rounds > 0 )); then
    step "interleaved: $label, $rounds rounds"
    python3 "$HERE/interleave.py" "$rounds" "$@" | sed "s/^/$label, /" |
      tee "$RESULTS/interleaved-$label.txt"
  fi
}

scan_group() {  # COUNT
  local count=$1 dir=$WORK/skip-$1
  make_mail "$dir/mail" "$count" --from "Echo Tosser"
  mkdir -p "$dir/queue"
  step "scan: $count messages, all skipped by the sender filter"
  before_run "$dir/mail" "$dir/queue"
  "${HYPERFINE[@]}" --warmup 2 --runs "$(runs_for "$count")" \
    --export-json "$RESULTS/scan-$count.json" \
    -n marlowen "$(marlowen_command "$dir/mail" "$dir/queue")" "${BEFORE_RUNS[@]}" \
    -n plain_scan "$(sq "$PLAIN_SCAN") $(sq "$dir/mail")"
  interleaved "scan-$count" "$count" marlowen="$(marlowen_command "$dir/mail" "$dir/queue")" \
    plain_scan="$(sq "$PLAIN_SCAN") $(sq "$dir/mail")"
  if [[ $count == "$HUGE" ]]; then
    peak_memory "scan-$count" "$MARLOWEN" "$(marlowen_argument "$dir/mail" "$dir/queue")"
  fi
  rm -rf "$dir"
}

convert_group() {  # COUNT
  local count=$1 dir=$WORK/convert-$1
  mkdir -p "$dir/pristine/queue"
  make_mail "$dir/pristine/mail" "$count" --from "$FILTER"
  if [[ $count == "$SMALL" ]]; then
    step "check: marlowen and both plain conversions leave the same files"
    local mode
    for mode in marlowen append same-calls; do
      "$HERE/restore.sh" "$dir/pristine" "$dir/check-$mode"
    done
    run_marlowen "$dir/check-marlowen/mail" "$dir/check-marlowen/queue"
    "$PLAIN_CONVERT" "$dir/check-append/mail" "$dir/check-append/queue" "$ZONE" >/dev/null
    "$PLAIN_CONVERT" "$dir/check-same-calls/mail" "$dir/check-same-calls/queue" "$ZONE" \
      --same-calls >/dev/null
    diff -rq "$dir/check-marlowen" "$dir/check-append"
    diff -rq "$dir/check-marlowen" "$dir/check-same-calls"
    echo "same: $(count_files "$dir/check-marlowen/queue") queue entries," \
      "$(cat "$dir/check-marlowen/queue"/* | wc -l) lines"
    rm -rf "$dir"/check-*
  fi
  step "convert: $count new messages to $DESTINATIONS destinations"
  local prepare
  prepare=$(fresh_copy "$dir/pristine" "$dir/run")
  if [[ $count == "$HUGE" ]]; then
    "$HERE/restore.sh" "$dir/pristine" "$dir/run"
    prepare=$(fresh_copy "$dir/pristine" "$dir/run" unconvert)
  fi
  before_run "$dir/run/mail" "$dir/run/queue"
  restoring "$prepare" --warmup 1 --runs "$(restored_runs_for "$count")" \
    --export-json "$RESULTS/convert-$count.json" \
    -n marlowen "$(marlowen_command "$dir/run/mail" "$dir/run/queue")" "${BEFORE_RUNS[@]}" \
    -n plain_same_calls \
    "$(sq "$PLAIN_CONVERT") $(sq "$dir/run/mail") $(sq "$dir/run/queue") $ZONE --same-calls"
  interleaved "convert-$count" "$count" --prepare "$prepare" \
    marlowen="$(marlowen_command "$dir/run/mail" "$dir/run/queue")" \
    plain_same_calls="$(sq "$PLAIN_CONVERT") $(sq "$dir/run/mail") $(sq "$dir/run/queue") $ZONE --same-calls"
  echo "last run wrote $(cat "$dir/run/queue"/* | wc -l) queue lines"
  eval "$prepare"
  peak_memory "convert-$count" "$MARLOWEN" "$(marlowen_argument "$dir/run/mail" "$dir/run/queue")"
  rm -rf "$dir"
}

later_group() {  # COUNT
  local count=$1 dir=$WORK/later-$1
  mkdir -p "$dir/queue"
  make_mail "$dir/mail" "$count" --from "$FILTER"
  run_marlowen "$dir/mail" "$dir/queue"
  local before
  before=$(find "$dir" -type f -printf '%p %s %T@\n' | sort | md5sum)
  run_marlowen "$dir/mail" "$dir/queue"
  # Nothing was written, deleted or touched: the same names, lengths and times.
  [[ $(find "$dir" -type f -printf '%p %s %T@\n' | sort | md5sum) == "$before" ]]
  echo "after a later run: every file as it was, times included"
  step "later run: $count converted messages, their entries still hold lines"
  before_run "$dir/mail" "$dir/queue"
  "${HYPERFINE[@]}" --warmup 2 --runs "$(runs_for "$count")" \
    --export-json "$RESULTS/later-$count.json" \
    -n marlowen "$(marlowen_command "$dir/mail" "$dir/queue")" "${BEFORE_RUNS[@]}" \
    -n plain_later "$(sq "$PLAIN_LATER") $(sq "$dir/mail") $(sq "$dir/queue") $ZONE"
  interleaved "later-$count" "$count" marlowen="$(marlowen_command "$dir/mail" "$dir/queue")" \
    plain_later="$(sq "$PLAIN_LATER") $(sq "$dir/mail") $(sq "$dir/queue") $ZONE"
  rm -rf "$dir"
}

cleanup_group() {  # COUNT
  local count=$1 dir=$WORK/cleanup-$1
  mkdir -p "$dir/pristine/queue"
  make_mail "$dir/pristine/mail" "$count" --from "$FILTER" --converted
  step "clean-up: $count converted messages whose entries are gone"
  restoring "$(fresh_copy "$dir/pristine" "$dir/run")" \
    --warmup 1 --runs "$(restored_runs_for "$count")" --export-json "$RESULTS/cleanup-$count.json" \
    -n marlowen "$(marlowen_command "$dir/run/mail" "$dir/run/queue")" \
    -n plain_clean_up \
    "$(sq "$PLAIN_LATER") $(sq "$dir/run/mail") $(sq "$dir/run/queue") $ZONE --clean-up"
  interleaved "cleanup-$count" "$count" \
    --prepare "$(fresh_copy "$dir/pristine" "$dir/run")" \
    marlowen="$(marlowen_command "$dir/run/mail" "$dir/run/queue")" \
    plain_clean_up="$(sq "$PLAIN_LATER") $(sq "$dir/run/mail") $(sq "$dir/run/queue") $ZONE --clean-up"
  "$HERE/restore.sh" "$dir/pristine" "$dir/run"
  run_marlowen "$dir/run/mail" "$dir/run/queue"
  echo "after a run: $(count_files "$dir/run") files left (no message, no entry)"
  rm -rf "$dir"
}

case_convert_group() {
  local count=$SMALL dir=$WORK/case-convert
  mkdir -p "$dir/pristine/queue"
  make_mail "$dir/pristine/mail" "$count" --from "$FILTER"
  step "convert: $count new messages, the queue directory written as QUEUE (on disk: queue)"
  restoring "$(fresh_copy "$dir/pristine" "$dir/run")" --warmup 1 --runs "$RESTORED_RUNS" \
    --export-json "$RESULTS/case-convert.json" \
    -n exact_case "$(marlowen_command "$dir/run/mail" "$dir/run/queue")" \
    -n other_case "$(marlowen_command "$dir/run/mail" "$dir/run/QUEUE")"
  interleaved case-convert "$count" \
    --prepare "$(fresh_copy "$dir/pristine" "$dir/run")" \
    other_case="$(marlowen_command "$dir/run/mail" "$dir/run/QUEUE")" \
    exact_case="$(marlowen_command "$dir/run/mail" "$dir/run/queue")"
  echo "last run wrote $(cat "$dir/run/queue"/* | wc -l) queue lines"
  rm -rf "$dir"
}

case_cleanup_group() {  # MESSAGES FILES
  local messages=$1 files=$2 dir=$WORK/case-cleanup
  mkdir -p "$dir/pristine/queue"
  # The subjects name FILES\F000000.TIC and so on; on disk they are files/f000000.tic.
  make_mail "$dir/pristine/mail" "$messages" --from "$FILTER" --converted \
    --subject "${dir//\//\\}\\run\\files\\F%06d.TIC"
  python3 - "$dir/pristine/files" "$messages" "$files" <<'PYTHON'
import os, sys
folder, messages, files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
os.makedirs(folder)
for index in range(files):
    name = "f%06d.tic" % index if index < messages else "other%06d.zip" % index
    open(os.path.join(folder, name), "wb").close()
PYTHON
  step "clean-up: $messages messages, suffix files in another case among $files files"
  restoring "$(fresh_copy "$dir/pristine" "$dir/run")" --warmup 1 --runs "$LARGE_RESTORED_RUNS" \
    --export-json "$RESULTS/case-cleanup-$messages-$files.json" \
    -n marlowen "$(marlowen_command "$dir/run/mail" "$dir/run/queue")"
  echo "after the last run: $(count_files "$dir/run/mail") messages," \
    "$(count_files "$dir/run/files") files left (of $files)"
  rm -rf "$dir"
}

if wanted scan; then
  for count in $(sizes); do scan_group "$count"; done
fi
if wanted later; then
  for count in $(sizes); do later_group "$count"; done
fi
if wanted cleanup; then
  for count in $(sizes); do cleanup_group "$count"; done
fi
if wanted convert; then
  for count in $(sizes); do convert_group "$count"; done
fi
if wanted case-convert; then
  case_convert_group
fi
if wanted case-cleanup; then
  for messages in $CASE_MESSAGES; do
    case_cleanup_group "$messages" 10000
    case_cleanup_group "$messages" 100000
  done
fi
if wanted million || wanted million-scan; then
  scan_group "$HUGE"
fi
if wanted million || wanted million-convert; then
  convert_group "$HUGE"
fi

step "summary (medians; $(nproc) CPUs, $(date -u +%Y-%m-%d))"
python3 "$HERE/summary.py" "$RESULTS"
if compgen -G "$RESULTS/interleaved-*.txt" >/dev/null; then
  step "interleaved (medians)"
  cat "$RESULTS"/interleaved-*.txt
fi

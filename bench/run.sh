#!/usr/bin/env bash
# Benchmarks marlowen against two plain programs that do only the file operations.
#
#   bench/run.sh            # everything: scan and convert with 10,000 messages, convert 100,000
#   LARGE=0 bench/run.sh    # leave out the 100,000-message conversion
#
# Settings (environment): SMALL (10000), LARGE (100000, 0 = off), DESTINATIONS (1000),
# SCAN_RUNS (30), CONVERT_RUNS (15), LARGE_RUNS (7), BUILD_DIR (/tmp/marlowen-bench-build),
# KEEP=1 keeps the data folder, whose path is printed.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(dirname "$HERE")
SMALL=${SMALL:-10000}
LARGE=${LARGE:-100000}
DESTINATIONS=${DESTINATIONS:-1000}
SCAN_RUNS=${SCAN_RUNS:-30}
CONVERT_RUNS=${CONVERT_RUNS:-15}
LARGE_RUNS=${LARGE_RUNS:-7}
BUILD_DIR=${BUILD_DIR:-/tmp/marlowen-bench-build}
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

# One word for hyperfine's command line (it splits commands the way a POSIX shell does).
sq() { printf "'%s'" "${1//\'/\'\\\'\'}"; }

# The program's command line: DOS-style directories, "/" between the five fields.
marlowen_command() {  # MAILDIR QUEUEDIR
  local mail=${1//\//\\} queue=${2//\//\\}
  printf '%s %s' "$(sq "$MARLOWEN")" "$(sq "$mail/$queue/$FILTER/.TIC/$ZONE")"
}

step "build (Release) in $BUILD_DIR"
cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DMARLOWEN_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target marlowen >/dev/null
CXX=${CXX:-c++}
"$CXX" -std=c++20 -O3 -DNDEBUG -o "$BUILD_DIR/plain_scan" "$HERE/plain_scan.cc"
"$CXX" -std=c++20 -O3 -DNDEBUG -o "$BUILD_DIR/plain_convert" "$HERE/plain_convert.cc"
MARLOWEN=$BUILD_DIR/marlowen
PLAIN_SCAN=$BUILD_DIR/plain_scan
PLAIN_CONVERT=$BUILD_DIR/plain_convert

# A pristine folder DIR/pristine with mail/ (COUNT new messages from the filter's sender) and
# an empty queue/.
make_convert_data() {  # DIR COUNT
  mkdir -p "$1/pristine/queue"
  python3 "$HERE/make_mail.py" "$1/pristine/mail" "$2" --destinations "$DESTINATIONS" \
    --zone "$ZONE" --from "$FILTER"
}

count_files() { find "$1" -type f | wc -l; }

step "data in $WORK"
# Scan, all skipped: nobody's name contains the filter.
python3 "$HERE/make_mail.py" "$WORK/skip/mail" "$SMALL" --destinations "$DESTINATIONS" \
  --from "Echo Tosser"
mkdir -p "$WORK/skip/queue"
# Scan, all taken but converted earlier with lines still queued: convert once now.
python3 "$HERE/make_mail.py" "$WORK/done/mail" "$SMALL" --destinations "$DESTINATIONS" \
  --zone "$ZONE" --from "$FILTER"
mkdir -p "$WORK/done/queue"
eval "$(marlowen_command "$WORK/done/mail" "$WORK/done/queue")" >/dev/null
echo "converted-state folder: $(count_files "$WORK/done/mail") messages," \
  "$(count_files "$WORK/done/queue") queue entries"
make_convert_data "$WORK/c-small" "$SMALL"
if (( LARGE > 0 )); then
  make_convert_data "$WORK/c-large" "$LARGE"
fi

step "check: marlowen and plain_convert leave the same files"
"$HERE/restore.sh" "$WORK/c-small/pristine" "$WORK/check-a"
"$HERE/restore.sh" "$WORK/c-small/pristine" "$WORK/check-b"
eval "$(marlowen_command "$WORK/check-a/mail" "$WORK/check-a/queue")" >/dev/null
"$PLAIN_CONVERT" "$WORK/check-b/mail" "$WORK/check-b/queue" "$ZONE" >/dev/null
diff -rq "$WORK/check-a" "$WORK/check-b"
echo "same: $(count_files "$WORK/check-a/queue") queue entries," \
  "$(cat "$WORK/check-a/queue"/* | wc -l) lines"
# A second marlowen run over converted mail with queued lines changes nothing.
eval "$(marlowen_command "$WORK/check-a/mail" "$WORK/check-a/queue")" >/dev/null
diff -rq "$WORK/check-a" "$WORK/check-b"
rm -rf "$WORK/check-b"

HYPERFINE=(hyperfine -N --output=null --style=basic)

step "scan: $SMALL messages, all skipped by the sender filter"
"${HYPERFINE[@]}" --warmup 3 --runs "$SCAN_RUNS" --export-json "$RESULTS/scan-skip.json" \
  -n marlowen "$(marlowen_command "$WORK/skip/mail" "$WORK/skip/queue")" \
  -n plain_scan "$(sq "$PLAIN_SCAN") $(sq "$WORK/skip/mail")"

step "scan: $SMALL messages, all converted earlier, queue entries not empty"
"${HYPERFINE[@]}" --warmup 3 --runs "$SCAN_RUNS" --export-json "$RESULTS/scan-done.json" \
  -n marlowen "$(marlowen_command "$WORK/done/mail" "$WORK/done/queue")" \
  -n plain_scan "$(sq "$PLAIN_SCAN") $(sq "$WORK/done/mail")" \
  -n plain_check "$(sq "$PLAIN_CONVERT") $(sq "$WORK/done/mail") $(sq "$WORK/done/queue") $ZONE --check"
echo "after the scans: $(count_files "$WORK/done/mail") messages," \
  "$(count_files "$WORK/done/queue") queue entries (nothing deleted)"

convert_benchmark() {  # NAME DIR RUNS WARMUP
  local name=$1 dir=$2 runs=$3 warmup=$4
  local prepare
  prepare="$(sq "$HERE/restore.sh") $(sq "$dir/pristine") $(sq "$dir/run")"
  "${HYPERFINE[@]}" --warmup "$warmup" --runs "$runs" --export-json "$RESULTS/$name.json" \
    --prepare "$prepare" \
    -n marlowen "$(marlowen_command "$dir/run/mail" "$dir/run/queue")" \
    -n plain_convert "$(sq "$PLAIN_CONVERT") $(sq "$dir/run/mail") $(sq "$dir/run/queue") $ZONE"
  # The last timed run (plain_convert) started from a fresh copy: its entries hold one line per
  # attached file, no more.
  local lines
  lines=$(cat "$dir/run/queue"/* | wc -l)
  echo "last run wrote $lines queue lines"
}

step "convert: $SMALL new messages to $DESTINATIONS destinations"
convert_benchmark convert-small "$WORK/c-small" "$CONVERT_RUNS" 2
if (( LARGE > 0 )); then
  step "convert: $LARGE new messages to $DESTINATIONS destinations"
  convert_benchmark convert-large "$WORK/c-large" "$LARGE_RUNS" 1
fi

step "summary (medians; $(nproc) CPUs, $(date -u +%Y-%m-%d))"
python3 - "$RESULTS" "$SMALL" "$LARGE" <<'EOF'
import json, os, sys

results, small, large = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])

def medians(name):
    path = os.path.join(results, name + ".json")
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return {r["command"]: r["median"] for r in json.load(f)["results"]}

rows = [("scan-skip", f"scan, {small:,} skipped", "plain_scan", 1.5),
        ("scan-done", f"scan, {small:,} already converted", "plain_scan", None),
        ("scan-done", f"scan, {small:,} already converted", "plain_check", 1.5),
        ("convert-small", f"convert, {small:,} messages", "plain_convert", 2.0),
        ("convert-large", f"convert, {large:,} messages", "plain_convert", 2.0)]
print("| benchmark | marlowen | baseline | ratio | target |")
print("|---|---:|---:|---:|---:|")
for name, label, baseline, target in rows:
    m = medians(name)
    if m is None:
        continue
    ratio = m["marlowen"] / m[baseline]
    verdict = "(reference)" if target is None else (
        f"<= {target:g}x {'ok' if ratio <= target else 'MISSED'}")
    print(f"| {label} | {m['marlowen'] * 1000:.1f} ms | {m[baseline] * 1000:.1f} ms "
          f"({baseline}) | {ratio:.2f}x | {verdict} |")
s, l = medians("convert-small"), medians("convert-large")
if s and l:
    factor = large / small
    for command in ("marlowen", "plain_convert"):
        grow = l[command] / s[command]
        verdict = ("ok" if grow <= factor else "MISSED") if command == "marlowen" else "-"
        print(f"| scaling {command}, {large:,} / {small:,} | {l[command] * 1000:.0f} ms | "
              f"{s[command] * 1000:.0f} ms | {grow:.2f}x | <= {factor:g}x {verdict} |")
EOF

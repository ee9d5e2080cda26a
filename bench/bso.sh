#!/usr/bin/env bash
# The hand-over benchmark: marlowen-bso hands 100,000 queue lines for a few hundred nodes over
# to an empty outbound, against bench/plain_handover.cc (the same file operations, plainly), and
# against marlowen converting the same 100,000 lines durably. Timed in turn with
# bench/interleave.py: medians and ratios.
#
#   bench/bso.sh   [LINES=100000 NODES=300 ROUNDS=9 CONVERT_ROUNDS=3 BUILD_DIR=... TMPDIR=...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
lines=${LINES:-100000}
nodes=${NODES:-300}
rounds=${ROUNDS:-9}
convert_rounds=${CONVERT_ROUNDS:-3}
build=${BUILD_DIR:-/tmp/marlowen-bench-bso-build}

cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMARLOWEN_TESTS=OFF >/dev/null
cmake --build "$build" --target marlowen marlowen-bso >/dev/null
"${CXX:-c++}" -std=c++20 -O3 -DNDEBUG -o "$build/plain_handover" "$here/plain_handover.cc"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/files" "$work/outb" "$work/queue"
# One attached file per message, relative to the mail folder; the files exist (empty).
python3 "$here/make_mail.py" "$work/pristine-mail" "$lines" --destinations "$nodes" \
  --subject '..\files\F%06d.ZIP'
python3 - "$work/files" "$lines" <<'PY'
import os, sys
for index in range(int(sys.argv[2])):
    open(os.path.join(sys.argv[1], "F%06d.ZIP" % index), "wb").close()
PY
cp -a "$work/pristine-mail" "$work/mail"
command_line="$(printf '%s' "$work/mail" | tr / '\\')/$(printf '%s' "$work/queue" | tr / '\\')/File Robot/.TIC/2"
"$build/marlowen" "$command_line" >/dev/null
echo "queue: $(ls "$work/queue" | wc -l) entries, $(cat "$work/queue"/Q-* | wc -l) lines"
cp -a "$work/queue" "$work/pristine-queue"

# Both leave the same flow files: checked once, byte for byte.
"$build/marlowen-bso" --outbound "$work/outb" --address 2:100/1 "$command_line" | tail -1
mkdir "$work/outb-plain" && cp -a "$work/pristine-queue" "$work/queue-plain"
"$build/plain_handover" "$work/mail" "$work/queue-plain" "$work/outb-plain"
diff -r "$work/outb" "$work/outb-plain" >/dev/null && echo "same flow files as plain_handover"
rm -rf "$work/outb-plain" "$work/queue-plain"

python3 - "$work" "$build" "$command_line" "$rounds" "$convert_rounds" <<'PY'
import os, shutil, statistics, subprocess, sys, time
work, build, command_line, rounds, convert_rounds = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
bso = [f"{build}/marlowen-bso", "--outbound", f"{work}/outb", "--address", "2:100/1", command_line]
plain = [f"{build}/plain_handover", f"{work}/mail", f"{work}/queue", f"{work}/outb"]
marlowen = [f"{build}/marlowen", command_line]

def timed(command):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start

def fresh_outbound():
    # an empty outbound, and the queue as marlowen left it (no records)
    shutil.rmtree(f"{work}/outb"); os.mkdir(f"{work}/outb")
    for name in os.listdir(f"{work}/queue"):
        if name.endswith(".bso"):
            os.unlink(f"{work}/queue/{name}")
    os.sync()

def fresh_mail():
    for folder in ("mail", "queue"):
        shutil.rmtree(f"{work}/{folder}")
    shutil.copytree(f"{work}/pristine-mail", f"{work}/mail")
    os.mkdir(f"{work}/queue")
    os.sync()

times = {"marlowen-bso": [], "plain_handover": [], "marlowen-bso again": [],
         "marlowen conversion": []}
for round_number in range(rounds):
    order = [("marlowen-bso", bso), ("plain_handover", plain)]
    for name, command in (order if round_number % 2 == 0 else order[::-1]):
        fresh_outbound()
        times[name].append(timed(command))
# The next run, with everything handed over and nothing sent: each entry, record and flow file
# read once, nothing written.
fresh_outbound()
subprocess.run(bso, check=True, stdout=subprocess.DEVNULL)
for _ in range(rounds):
    os.sync()
    times["marlowen-bso again"].append(timed(bso))
for _ in range(convert_rounds):
    fresh_mail()
    times["marlowen conversion"].append(timed(marlowen))
median = {name: statistics.median(values) for name, values in times.items()}
for name, values in times.items():
    print(f"{name}: median {median[name] * 1000:.0f} ms over {len(values)} runs")
print(f"hand-over / plain loop: {median['marlowen-bso'] / median['plain_handover']:.2f}x")
print(f"next run (all handed, none sent) / hand-over: "
      f"{median['marlowen-bso again'] / median['marlowen-bso']:.2f}x")
print(f"hand-over / marlowen's durable conversion: "
      f"{median['marlowen-bso'] / median['marlowen conversion']:.2f}x")
PY

#!/usr/bin/env python3
"""Prints the benchmark table from the hyperfine results that bench/run.sh wrote.

  summary.py RESULTS_DIR
"""
import glob
import json
import os
import re
import sys

results = sys.argv[1]


def medians(name):
    path = os.path.join(results, name + ".json")
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return {r["command"]: r["median"] for r in json.load(f)["results"]}


def counts(prefix):
    found = []
    for path in glob.glob(os.path.join(results, prefix + "-*.json")):
        match = re.fullmatch(re.escape(prefix) + r"-(\d+)\.json", os.path.basename(path))
        if match:
            found.append(int(match.group(1)))
    return sorted(found)


def ms(seconds):
    return f"{seconds * 1000:.1f} ms" if seconds < 10 else f"{seconds:.2f} s"


def verdict(ratio, target):
    return f"<= {target:g}x {'ok' if ratio <= target else 'MISSED'}"


print("| benchmark | marlowen | baseline | ratio | target |")
print("|---|---:|---:|---:|---:|")
groups = [("scan", "scan, {:,} messages, all skipped", "plain_scan", 1.1),
          ("later", "later run, {:,} converted, entries hold lines", "plain_later", 1.2),
          ("cleanup", "clean-up, {:,} converted, entries gone", "plain_clean_up", 1.2),
          ("convert", "convert, {:,} new messages", "plain_same_calls", 1.1),
          # Results copied in from a run with TMPDIR on tmpfs, renamed tmpfs-cleanup-N.json.
          ("tmpfs-cleanup", "clean-up on tmpfs, {:,} converted, entries gone", "plain_clean_up",
           None)]
# Against the program as it was before it forced its queue lines to disk (BEFORE).
before_targets = {"scan": 1.05, "later": 1.05, "convert": 1.5}
for prefix, label, baseline, target in groups:
    for count in counts(prefix):
        m = medians(f"{prefix}-{count}")
        rows = [(baseline, target)]
        if "marlowen_before" in m:
            rows.append(("marlowen_before", before_targets.get(prefix)))
        for base, goal in rows:
            ratio = m["marlowen"] / m[base]
            judged = verdict(ratio, goal) if goal else "(reference)"
            print(f"| {label.format(count)} | {ms(m['marlowen'])} | {ms(m[base])} ({base}) "
                  f"| {ratio:.2f}x | {judged} |")

m = medians("case-convert")
if m:
    ratio = m["other_case"] / m["exact_case"]
    print(f"| convert, queue directory in another case | {ms(m['other_case'])} | "
          f"{ms(m['exact_case'])} (exact case) | {ratio:.2f}x | {verdict(ratio, 1.1)} |")

per_message = {}
for path in glob.glob(os.path.join(results, "case-cleanup-*-*.json")):
    messages, files = map(int, re.findall(r"\d+", os.path.basename(path))[-2:])
    per_message[(messages, files)] = medians(f"case-cleanup-{messages}-{files}")["marlowen"] / messages
for messages in sorted({m for m, _ in per_message}, reverse=True):
    small, large = per_message.get((messages, 10000)), per_message.get((messages, 100000))
    if small and large:
        ratio = large / small
        print(f"| clean-up, {messages:,} suffix files in another case, per message, 100,000 "
              f"files vs 10,000 | {large * 1e6:.1f} us | {small * 1e6:.1f} us | {ratio:.2f}x | "
              f"{verdict(ratio, 1.5)} |")

for path in sorted(glob.glob(os.path.join(results, "rss-*"))):
    label = os.path.basename(path)[4:]
    with open(path) as f:
        kilobytes = int(f.read().strip())
    verdict_text = "< 64 MB " + ("ok" if kilobytes < 65536 else "MISSED")
    print(f"| max RSS, {label} | {kilobytes / 1024:.1f} MB | | | {verdict_text} |")

#!/usr/bin/env bash
# Rebuilds the bundled example: examples/mail holds the messages a file robot and a tosser left,
# examples/files the files they attach.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
make=$here/tools/make_message.py
mail=$here/examples/mail
files=$here/examples/files
rm -rf "$mail" "$files"
mkdir -p "$mail" "$files"

for name in NEWS.ZIP NODELIST.ZIP NODELIST.TIC WEEKLY.ZIP WEEKLY.TIC POINTS.ZIP; do
  printf 'contents of %s\n' "$name" > "$files/$name"
done

# A normal file attach, 1:234/5 to 1:345/6.
"$make" "$mail/1.MSG" --subject '..\files\NEWS.ZIP' --orig 234/5 --dest 345/6 --attr 0x0110
# A sysop's own letter: not from the robot, so it is skipped.
"$make" "$mail/2.MSG" --from 'Joe Sysop' --to 'Ann' --subject 'Hello' --attr 0x0100
# Crash, two files in one subject, to 1:250/12.
"$make" "$mail/3.MSG" --subject '..\files\NODELIST.ZIP ..\files\NODELIST.TIC' \
  --orig 234/5 --dest 250/12 --attr 0x0112
# Hold, inter-zone: the INTL line gives both zones.
"$make" "$mail/4.MSG" --subject '..\files\WEEKLY.ZIP ..\files\WEEKLY.TIC' \
  --orig 234/5 --dest 345/6 --attr 0x0310 --text '\x01INTL 2:345/6 1:234/5\rWeekly files.\r'
# To a point: TOPT names it, so the entry is the point's.
"$make" "$mail/5.MSG" --subject '..\files\POINTS.ZIP' --orig 234/5 --dest 345/6 --attr 0x0110 \
  --text '\x01INTL 1:345/6 1:234/5\r\x01TOPT 3\rFor the point.\r'
# Inbound mail that claims to be from the robot: the tosser cleared its Local bit, so it is
# skipped and its "file" is never sent.
"$make" "$mail/6.MSG" --subject '\etc\passwd' --orig 999/1 --dest 234/5 --attr 0x0010

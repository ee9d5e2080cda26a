#!/usr/bin/env python3
"""Writes the fuzz targets' seeds into tests/fuzz/corpus/<target>/ from the bundled example
messages and a few hand-made cases. Run from the repository's top folder."""
import os
import struct

BASE = "tests/fuzz/corpus"
MESSAGES = sorted(os.listdir("examples/mail"))


def put(target, name, data):
    folder = os.path.join(BASE, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


def message(name):
    with open(os.path.join("examples/mail", name), "rb") as source:
        return bytearray(source.read())


def whole_run_input(message_bytes, entry):
    """The message's length (bit 15: no entry file), the message, the entry's bytes."""
    length = len(message_bytes) | (0x8000 if entry is None else 0)
    return struct.pack("<H", length) + bytes(message_bytes) + (entry or b"")


TAILS = [b"C:\\NET\\IN/C:\\NET\\OUT/File Robot/.tmp/2", b"\\mail/\\queue/Robot/.TIC",
         b"D:MAIL/\\queue/ /.TIC/&H10", b"/?", b"C:\\IN//SYSOP", b"C:\\IN/ /SYSOP/.TIC/-1.5",
         b"  \\mail\t\\queue\tFile  Robot\t.tic\t 3", b"d:\\mail/d:\\queue/ /.zip/3"]
TEXTS = [b"\x01INTL 2:345/6 1:234/5\r\x01FMPT 3\r\x01TOPT 4\rHello\r\0",
         b"Body\r\0\x01TOPT 4\r",
         b"\x01INTL 3:100/7.5 4:200/8.6\r\x01TOPT 9\r",
         b"\x01INTL  345/6   2::345//6.7.8 \r",
         b"\x01FMPT -5.5\r\x01INTL &H10:&O17/1E3 X\r"]
ENTRIES = [b"", b"N T OLD.ZIP OLD.ZIP\r\n", b"N T OLD.ZIP OLD.ZIP\r\n\x1a",
           b"N T OLD.ZIP OLD.ZIP\r\n\x1aDEAD BYTES AFTER THE END\r\n", None,
           b"x" * 300 + b"\x1a" + b"y" * 10]

for number, tail in enumerate(TAILS, 1):
    put("command_line", "tail%d" % number, tail)
for number, text in enumerate(TEXTS, 1):
    put("kludge_scan", "text%d" % number, text)
for name in MESSAGES[:3]:
    put("kludge_scan", "example-" + name.lower(), bytes(message(name)[190:]))
for index, name in enumerate(MESSAGES):
    put("whole_run", "example-" + name.lower(),
        whole_run_input(message(name), ENTRIES[index % len(ENTRIES)]))
converted = message(MESSAGES[3])
converted[186:188] = b"\xff\xff"
put("whole_run", "converted-emptied", whole_run_input(converted, b""))
put("whole_run", "converted-missing", whole_run_input(converted, None))
put("whole_run", "converted-waiting", whole_run_input(converted, b"N T A A\r\n"))

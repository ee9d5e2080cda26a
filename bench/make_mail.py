#!/usr/bin/env python3
"""Fills a mail directory with many stored netmail messages (*.MSG) for the benchmarks.

Every message is a 190-byte header and a text of about 250 bytes with an INTL kludge line.
Message i (counted from 0) goes to destination i % DESTINATIONS and names 1 to 3 attached
files in its subject; every 7th is crash, every 11th hold. The output is the same for the
same arguments.

  make_mail.py DIR COUNT [--destinations 1000] [--from "File Robot"] [--zone 2]
               [--converted] [--subject FORMAT]

--converted writes the messages as an earlier run left them (attribute 0xFFFF); --subject gives
message i the subject FORMAT % i (one attached file) instead of its 1 to 3 files.
"""
import argparse
import os
import struct
import sys

LOCAL = 0x0100
FILE_ATTACH = 0x0010
CRASH = 0x0002
HOLD = 0x0200

BODY = (b"Hello,\r\rthe files listed in the subject are on their way to you by the usual "
        b"route. Please let me know if one of them does not arrive.\r\r"
        b"--- File Robot\r * Origin: Benchmark node\r")


def field(text: bytes, width: int) -> bytes:
    return text[:width].ljust(width, b"\0")


def message(index: int, destinations: int, sender: bytes, zone: int, converted: bool,
            subject_format: str) -> bytes:
    destination = index % destinations
    dest_net, dest_node = 200 + destination // 100, 1 + destination % 100
    orig_net, orig_node = 100, 1
    files = 1 + index % 3
    subject = b" ".join(b"C:\\OUT\\F%06d%c.ZIP" % (index, ord("A") + k) for k in range(files))
    if subject_format:
        subject = (subject_format % index).encode("latin-1")
    attribute = LOCAL | FILE_ATTACH
    if index % 7 == 0:
        attribute |= CRASH
    if index % 11 == 0:
        attribute |= HOLD
    if converted:
        attribute = 0xFFFF
    header = (field(sender, 36) + field(b"Sysop", 36) + field(subject, 72)
              + field(b"22 Dec 26  03:00:00", 20)
              + struct.pack("<13H", 0, dest_node, orig_node, 0, orig_net, dest_net,
                            0, 0, 0, 0, 0, attribute, 0))
    assert len(header) == 190
    text = (b"\x01INTL %d:%d/%d %d:%d/%d\r" % (zone, dest_net, dest_node, zone, orig_net, orig_node)
            + b"\x01MSGID: %d:%d/%d %08x\r" % (zone, orig_net, orig_node, index) + BODY + b"\0")
    return header + text


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("directory")
    parser.add_argument("count", type=int)
    parser.add_argument("--destinations", type=int, default=1000)
    parser.add_argument("--from", dest="sender", default="File Robot")
    parser.add_argument("--zone", type=int, default=2)
    parser.add_argument("--converted", action="store_true")
    parser.add_argument("--subject", default="")
    args = parser.parse_args()
    os.makedirs(args.directory, exist_ok=True)
    sender = args.sender.encode("latin-1")
    for index in range(args.count):
        with open(os.path.join(args.directory, "%d.MSG" % (index + 1)), "wb") as out:
            out.write(message(index, args.destinations, sender, args.zone, args.converted,
                              args.subject))
    return 0


if __name__ == "__main__":
    sys.exit(main())

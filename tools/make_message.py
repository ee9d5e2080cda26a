#!/usr/bin/env python3
"""Writes one FTS-0001 stored netmail message (*.MSG): a 190-byte header and the text.

Used to make the bundled example mail directory and benchmark data. Example:
  make_message.py out/1.MSG --from "File Robot" --to Sysop --subject 'C:\\FILES\\A.ZIP' \
      --orig 234/5 --dest 345/6 --attr 0x0110 --text $'\\x01INTL 2:345/6 1:234/5\\r'
"""
import argparse
import struct
import sys


def field(text: bytes, width: int) -> bytes:
    return text[:width].ljust(width, b"\0")


def message_bytes(from_name, to_name, subject, date, orig, dest, attribute, text):
    orig_net, orig_node = orig
    dest_net, dest_node = dest
    header = (field(from_name, 36) + field(to_name, 36) + field(subject, 72) + field(date, 20)
              + struct.pack("<13H", 0, dest_node & 0xFFFF, orig_node & 0xFFFF, 0,
                            orig_net & 0xFFFF, dest_net & 0xFFFF, 0, 0, 0, 0, 0,
                            attribute & 0xFFFF, 0))
    assert len(header) == 190
    return header + text


def net_node(text):
    net, node = text.split("/")
    return int(net), int(node)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("path")
    parser.add_argument("--from", dest="from_name", default="File Robot")
    parser.add_argument("--to", dest="to_name", default="Sysop")
    parser.add_argument("--subject", default="")
    parser.add_argument("--date", default="22 Dec 26  03:00:00")
    parser.add_argument("--orig", type=net_node, default=(234, 5))
    parser.add_argument("--dest", type=net_node, default=(345, 6))
    parser.add_argument("--attr", type=lambda t: int(t, 0), default=0x0110,
                        help="attribute word; 0x0100 is Local, 0x0010 file attach")
    parser.add_argument("--text", default="Files for you.\r",
                        help="message text; backslash escapes such as \\x01 and \\r are decoded")
    args = parser.parse_args()
    decode = lambda t: t.encode("latin-1").decode("unicode_escape").encode("latin-1")
    data = message_bytes(args.from_name.encode("latin-1"), args.to_name.encode("latin-1"),
                         args.subject.encode("latin-1"), args.date.encode("latin-1"),
                         args.orig, args.dest, args.attr, decode(args.text) + b"\0")
    with open(args.path, "wb") as out:
        out.write(data)


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Puts a converted copy of a mail folder back as its pristine copy was, without copying it:
each message's attribute word (the only bytes a conversion changes in it) is copied back from
the pristine message, the queue directory is emptied, and everything is synced. For a million
messages this takes about a minute, where removing and copying the folder takes ten.

  unconvert.py PRISTINE TARGET

Both hold mail/ and queue/; TARGET must have been made as a copy of PRISTINE (cp -a).
"""
import os
import sys

ATTRIBUTE = 186


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    pristine, target = sys.argv[1], sys.argv[2]
    queue = os.path.join(target, "queue")
    for name in os.listdir(queue):
        os.unlink(os.path.join(queue, name))
    source_dir = os.open(os.path.join(pristine, "mail"), os.O_RDONLY | os.O_DIRECTORY)
    target_dir = os.open(os.path.join(target, "mail"), os.O_RDONLY | os.O_DIRECTORY)
    for name in os.listdir(source_dir):
        source = os.open(name, os.O_RDONLY, dir_fd=source_dir)
        attribute = os.pread(source, 2, ATTRIBUTE)
        os.close(source)
        copy = os.open(name, os.O_RDWR, dir_fd=target_dir)
        if os.pread(copy, 2, ATTRIBUTE) != attribute:
            os.pwrite(copy, attribute, ATTRIBUTE)
        os.close(copy)
    os.sync()


if __name__ == "__main__":
    main()

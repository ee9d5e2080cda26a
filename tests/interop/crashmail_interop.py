#!/usr/bin/python3
"""Marlowen on netmail written by real FidoNet software: Debian's crashmail.

crashwrite builds one file-attach netmail packet per message, the packed message's attribute
word is patched for crash and hold, and crashmail tosses each packet into a *.MSG netmail
directory. Then:

  (a) the tossed messages, as crashmail left them, are inbound mail (crashmail clears the Local
      bit); marlowen must skip every one of them and leave the directory byte for byte as it was;
  (b) copies with the Local bit set, as the file robot of this system would write them, must
      become exactly the expected queue entries and lines and get the FF FF mark; a second run
      with the entries still full changes nothing, and a third run after the entries have been
      emptied deletes the messages, the entries and the .TIC files their last subject word names.

Everything expected is worked out here from what crashwrite was asked to write.

Usage: crashmail_interop.py PATH_TO_MARLOWEN [--keep]
Exit status 0 on success, 1 on a failure, crashmail's absence included.
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile

# Stored message (*.MSG) layout.
FROM_NAME = slice(0, 36)
TO_NAME = slice(36, 72)
SUBJECT = slice(72, 144)
ATTRIBUTE = 186
HEADER_SIZE = 190

# Attribute bits.
PRIVATE = 0x0001
CRASH = 0x0002
FILE_ATTACH = 0x0010
LOCAL = 0x0100
HOLD = 0x0200

# Type-2 packet: a 58-byte packet header, then the packed message: message type (2), origin
# node, destination node, origin net, destination net, attribute, ...
PACKED_MESSAGE = 58
PACKED_ATTRIBUTE = PACKED_MESSAGE + 10

SENDER_FILTER = "file robot"  # lower case on purpose: the filter is compared upper-cased
DELETE_SUFFIX = ".tic"        # likewise
DEFAULT_ZONE = 2


class Failure(Exception):
    pass


class Message:
    """One netmail as crashwrite is asked to write it, and what this system makes of it."""

    def __init__(self, to_name, origin, destination, subject, flags=0,
                 from_name="File Robot", local=True, taken=True):
        self.to_name = to_name          # unique per message: it tells the tossed files apart
        self.from_name = from_name
        self.origin = origin            # (zone, net, node, point)
        self.destination = destination
        self.subject = subject
        self.flags = flags              # bits patched into the packet's attribute word
        self.local = local              # the copy for part (b) gets the Local bit
        self.taken = taken              # marlowen must convert this copy
        self.file_name = None           # the *.msg name crashmail gave it

    def words(self):
        return self.subject.split()


# The robot's messages, the ones marlowen must convert...
M_INTERZONE = Message("Alpha Sysop", (1, 234, 5, 0), (2, 345, 6, 0),
                      r"..\files\A.ZIP  ..\files\B.ZIP ..\files\C.TIC")
M_CRASH_FROM_POINT = Message("Bravo Sysop", (2, 234, 5, 7), (1, 250, 12, 0),
                             r"..\files\REPORT.ZIP", CRASH)
M_HOLD_CRASH_TO_POINT = Message("Charlie Point", (1, 234, 5, 0), (2, 345, 6, 3),
                                r"..\files\early.tic ..\files\late.zip", CRASH | HOLD)
# Written in upper case by a DOS robot, stored in lower case on this system.
M_HOLD_BIG_ZONE = Message("Delta Sysop", (3, 100, 1, 36), (21, 1000, 35, 0),
                          r"..\FILES\FEED.TIC", HOLD)
# Same point number as M_HOLD_CRASH_TO_POINT under another boss: the two share one entry.
M_SAME_POINT = Message("Echo Point", (2, 234, 5, 0), (1, 100, 1, 3), r"C:LIST.TXT")
# ...and two it must leave alone: the robot's name on mail that came in from elsewhere, and a
# local message from someone else.
M_FORGED = Message("Foxtrot Sysop", (4, 1, 1, 0), (2, 345, 6, 0), r"..\files\SECRET.TIC",
                   local=False, taken=False)
M_OTHER_SENDER = Message("Golf Sysop", (2, 345, 6, 0), (2, 345, 7, 0), r"..\files\OTHER.TIC",
                         from_name="Sysop", taken=False)

MESSAGES = [M_INTERZONE, M_CRASH_FROM_POINT, M_HOLD_CRASH_TO_POINT, M_HOLD_BIG_ZONE,
            M_SAME_POINT, M_FORGED, M_OTHER_SENDER]

# Files in <work>/files, named as they are stored on disk.
ATTACHED_FILES = ["A.ZIP", "B.ZIP", "C.TIC", "REPORT.ZIP", "early.tic", "late.zip",
                  "feed.tic", "SECRET.TIC", "OTHER.TIC", "EVIL.TIC"]
# The ones the final clean-up removes: the last subject word of a converted message, when it
# ends in the delete suffix.
DELETED_FILES = {"C.TIC", "feed.tic"}

# Put into a copy's subject after its NUL if crashmail happened to leave nothing there.
SUBJECT_JUNK = b"\x7f\x00\x00 ..\\files\\EVIL.TIC"


# --- What the messages must turn into --------------------------------------------------------

DIGITS = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"


def base36(value):
    return DIGITS[value // 1296] + DIGITS[value // 36 % 36] + DIGITS[value % 36]


def queue_name(address):
    zone, net, node, point = address
    if point != 0:
        return "Q-POINT." + base36(point)
    return "Q-" + base36(zone) + base36(net) + "." + base36(node)


def flavour(flags):
    if flags & HOLD:
        return "H T "
    if flags & CRASH:
        return "C T "
    return "N T "


def queue_lines(message):
    lines = b""
    for word in reversed(message.words()):
        parts = [part for part in word.split("\\") if part]
        name = parts[-1] if parts else ""
        lines += (flavour(message.flags) + word + " " + name + "\r\n").encode("latin-1")
    return lines


def address_text(address):
    return "%d:%d/%d.%d" % address


def crashwrite_address(address):
    zone, net, node, point = address
    return "%d:%d/%d" % (zone, net, node) + (".%d" % point if point else "")


# A program built for another machine runs under its emulator: MARLOWEN_RUNNER holds the
# command, its parts separated by "|".
RUNNER = [part for part in os.environ.get("MARLOWEN_RUNNER", "").split("|") if part]


# --- Helpers ---------------------------------------------------------------------------------

def check(condition, what):
    if not condition:
        raise Failure(what)


def run(command, **kwargs):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            timeout=30, **kwargs)
    return result.returncode, result.stdout.decode("latin-1")


def snapshot(directory):
    """Every regular file below `directory`, relative name -> bytes."""
    files = {}
    for root, _, names in os.walk(directory):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, directory)] = f.read()
    return files


def dos_path(path):
    return path.replace("/", "\\")


def before_nul(field):
    return field.split(b"\0", 1)[0]


def after_nul(field):
    return field.split(b"\0", 1)[1] if b"\0" in field else b""


def run_marlowen(marlowen, mail, queue, work):
    command_text = "/".join([dos_path(mail), dos_path(queue), SENDER_FILTER, DELETE_SUFFIX,
                             str(DEFAULT_ZONE)])
    status, output = run(RUNNER + [marlowen, command_text], cwd=work)
    check(status == 0, "marlowen ended with status %d:\n%s" % (status, output))
    check("Oh oh!" not in output, "marlowen went through its error trap:\n" + output)
    return output


def describe_difference(before, after):
    lines = []
    for name in sorted(set(before) | set(after)):
        if name not in after:
            lines.append("  missing: " + name)
        elif name not in before:
            lines.append("  extra:   %s %r" % (name, after[name][:120]))
        elif before[name] != after[name]:
            changed = [i for i in range(min(len(before[name]), len(after[name])))
                       if before[name][i] != after[name][i]]
            lines.append("  changed: %s (length %d -> %d, bytes %s)"
                         % (name, len(before[name]), len(after[name]), changed[:16]))
    return "\n".join(lines)


def check_same(before, after, what):
    check(before == after, what + ":\n" + describe_difference(before, after))


# --- Making the netmail with crashmail --------------------------------------------------------

CRASHMAIL_SETTINGS = """\
SYSOP "Interop Sysop"
LOGFILE "{work}/crashmail.log"
LOGLEVEL 3
DUPEMODE IGNORE
DEFAULTZONE 2
INBOUND "{work}/inbound"
OUTBOUND "{work}/outbound"
TEMPDIR "{work}/temp"
CREATEPKTDIR "{work}/temp"
PACKETDIR "{work}/outbound"
STATSFILE "{work}/crashmail.stats"
NOROUTE
AKA 2:999/999.0
NETMAIL "NETMAIL" 2:999/999.0 MSG "{work}/netmail"
AREA "BAD" 2:999/999.0 MSG "{work}/bad"
"""


def toss_messages(work):
    for folder in ["inbound", "outbound", "temp", "netmail", "bad", "packets"]:
        os.mkdir(os.path.join(work, folder))
    settings = os.path.join(work, "crashmail.prefs")
    with open(settings, "w") as f:
        f.write(CRASHMAIL_SETTINGS.format(work=work))
    text = os.path.join(work, "body.txt")
    with open(text, "w") as f:
        f.write("Files for you.\n")
    netmail = os.path.join(work, "netmail")

    for number, message in enumerate(MESSAGES):
        # One folder per packet: crashwrite names packets by the clock.
        packets = os.path.join(work, "packets", str(number))
        os.mkdir(packets)
        status, output = run(["crashwrite", "DIR", packets,
                              "FROMNAME", message.from_name,
                              "FROMADDR", crashwrite_address(message.origin),
                              "TONAME", message.to_name,
                              "TOADDR", crashwrite_address(message.destination),
                              "SUBJECT", message.subject, "TEXT", text,
                              "FILEATTACH", "NOMSGID"])
        check(status == 0, "crashwrite failed:\n" + output)
        [packet_name] = os.listdir(packets)
        packet_path = os.path.join(packets, packet_name)
        with open(packet_path, "rb") as f:
            packet = bytearray(f.read())
        message_type = struct.unpack_from("<H", packet, PACKED_MESSAGE)[0]
        attribute = struct.unpack_from("<H", packet, PACKED_ATTRIBUTE)[0]
        check(message_type == 2 and attribute & FILE_ATTACH,
              "crashwrite's packet is not laid out as expected: type %d, attribute %#06x"
              % (message_type, attribute))
        # crashwrite has no switch for crash or hold; set them in the packed message.
        struct.pack_into("<H", packet, PACKED_ATTRIBUTE, attribute | message.flags)
        with open(packet_path, "wb") as f:
            f.write(packet)

        present = set(os.listdir(netmail))
        status, output = run(["crashmail", "SETTINGS", settings, "TOSSFILE", packet_path,
                              "NOSECURITY"])
        new = set(os.listdir(netmail)) - present
        check(status == 0 and len(new) == 1,
              "crashmail did not toss %s into one message:\n%s" % (message.to_name, output))
        message.file_name = new.pop()
        check_tossed(message, os.path.join(netmail, message.file_name))
    return netmail


def check_tossed(message, path):
    """What this test relies on in crashmail's output."""
    with open(path, "rb") as f:
        data = f.read()
    check(len(data) > HEADER_SIZE, "%s: no message text" % path)
    check(before_nul(data[TO_NAME]) == message.to_name.encode(), "%s: wrong addressee" % path)
    check(before_nul(data[FROM_NAME]) == message.from_name.encode(), "%s: wrong sender" % path)
    check(before_nul(data[SUBJECT]) == message.subject.encode(), "%s: wrong subject" % path)
    attribute = struct.unpack_from("<H", data, ATTRIBUTE)[0]
    check(attribute & (CRASH | HOLD) == message.flags and attribute & FILE_ATTACH,
          "%s: crashmail did not keep the crash/hold/file-attach bits: %#06x" % (path, attribute))
    check(not attribute & LOCAL, "%s: tossed message has the Local bit: %#06x" % (path, attribute))
    text = data[HEADER_SIZE:]
    zone, net, node, point = message.destination
    origin = message.origin
    check(("\x01INTL %d:%d/%d %d:%d/%d\r" % (zone, net, node, origin[0], origin[1], origin[2]))
          .encode() in text, "%s: no INTL line" % path)
    for kludge, value in (("FMPT", origin[3]), ("TOPT", point)):
        if value:
            check(("\x01%s %d\r" % (kludge, value)).encode() in text,
                  "%s: no %s line" % (path, kludge))


# --- The checks -------------------------------------------------------------------------------

def make_attached_files(work):
    files = os.path.join(work, "files")
    os.mkdir(files)
    for name in ATTACHED_FILES:
        with open(os.path.join(files, name), "wb") as f:
            f.write(("contents of %s\r\n" % name).encode())
    return files


def part_a_inbound_mail_is_skipped(marlowen, work, netmail, files):
    queue = os.path.join(work, "queue-inbound")
    os.mkdir(queue)
    mail_before, files_before = snapshot(netmail), snapshot(files)
    run_marlowen(marlowen, netmail, queue, work)
    check_same(mail_before, snapshot(netmail), "(a) tossed messages were changed")
    check_same(files_before, snapshot(files), "(a) attached files were changed")
    check(os.listdir(queue) == [], "(a) queue entries written for inbound mail: %s"
          % os.listdir(queue))


def make_local_copies(work, netmail):
    """Copies as a robot on this system writes them; returns (folder, notes on the junk)."""
    mail = os.path.join(work, "mail")
    os.mkdir(mail)
    notes = []
    for message in MESSAGES:
        with open(os.path.join(netmail, message.file_name), "rb") as f:
            data = bytearray(f.read())
        name_junk, subject_junk = after_nul(data[FROM_NAME]), after_nul(data[SUBJECT])
        notes.append("%s: %d non-NUL bytes after the sender's NUL, %d after the subject's"
                     % (message.file_name, len(name_junk.replace(b"\0", b"")),
                        len(subject_junk.replace(b"\0", b""))))
        if message.local:
            data[ATTRIBUTE + 1] |= LOCAL >> 8
        if message.taken and not subject_junk.strip(b"\0"):
            # A program that reads the subject past its NUL must get something else to read.
            end = SUBJECT.start + len(before_nul(data[SUBJECT])) + 1
            junk = SUBJECT_JUNK[:SUBJECT.stop - end]
            data[end:end + len(junk)] = junk
            notes.append("%s: planted junk after the subject's NUL" % message.file_name)
        if message is M_OTHER_SENDER:
            # crashmail's junk is memory garbage; to tell a program that reads the sender past
            # its NUL, this sender carries the filter text there.
            end = FROM_NAME.start + len(message.from_name) + 1
            data[end:end + 11] = b"File Robot\0"
        with open(os.path.join(mail, message.file_name), "wb") as f:
            f.write(data)
    return mail, notes


def expected_entries():
    entries = {}
    for message in MESSAGES:
        if message.taken:
            entries.setdefault(queue_name(message.destination), []).append(queue_lines(message))
    return entries


def check_entries(queue, entries):
    written = snapshot(queue)
    check(sorted(written) == sorted(entries),
          "(b) queue entries: %s, expected %s" % (sorted(written), sorted(entries)))
    for name, blocks in entries.items():
        # Messages to one entry are converted in the order the directory lists them.
        orders = [b"".join(blocks), b"".join(reversed(blocks))]
        check(written[name] in orders,
              "(b) entry %s holds\n%r\nexpected\n%r" % (name, written[name], orders[0]))


def part_b_local_copies_convert(marlowen, work, mail, files):
    queue = os.path.join(work, "queue")
    os.mkdir(queue)
    mail_before, files_before = snapshot(mail), snapshot(files)

    output = run_marlowen(marlowen, mail, queue, work)
    check_entries(queue, expected_entries())
    marked = dict(mail_before)
    for message in MESSAGES:
        if message.taken:
            data = bytearray(marked[message.file_name])
            data[ATTRIBUTE:ATTRIBUTE + 2] = b"\xff\xff"
            marked[message.file_name] = bytes(data)
            line = ("From: %s       To: %s" % (address_text(message.origin),
                                                address_text(message.destination)))
            check(line in output, "(b) no line %r in the output:\n%s" % (line, output))
    check_same(marked, snapshot(mail), "(b) messages after the first run")
    check_same(files_before, snapshot(files), "(b) attached files after the first run")

    # The mailer has not sent anything yet: a second run changes nothing.
    queue_before = snapshot(queue)
    output = run_marlowen(marlowen, mail, queue, work)
    check("From: " not in output, "(b) second run converted again:\n" + output)
    check_same(marked, snapshot(mail), "(b) messages after the second run")
    check_same(queue_before, snapshot(queue), "(b) queue after the second run")
    check_same(files_before, snapshot(files), "(b) attached files after the second run")

    # The mailer has sent everything and emptied the entries.
    for name in os.listdir(queue):
        os.truncate(os.path.join(queue, name), 0)
    run_marlowen(marlowen, mail, queue, work)
    check(os.listdir(queue) == [], "(b) entries left after the clean-up: %s" % os.listdir(queue))
    kept = {name: data for name, data in marked.items()
            if name not in {m.file_name for m in MESSAGES if m.taken}}
    check_same(kept, snapshot(mail), "(b) messages after the clean-up")
    files_kept = {name: data for name, data in files_before.items()
                  if name not in DELETED_FILES}
    check_same(files_kept, snapshot(files), "(b) attached files after the clean-up")


def main():
    arguments = [a for a in sys.argv[1:] if a != "--keep"]
    if len(arguments) != 1:
        print(__doc__)
        return 1
    marlowen = os.path.abspath(arguments[0])
    for tool in ("crashwrite", "crashmail"):
        if shutil.which(tool) is None:
            print("%s is not installed: this test needs Debian's crashmail package; "
                  "tools/setup-tests.sh installs it" % tool)
            return 1

    work = tempfile.mkdtemp(prefix="marlowen-interop-")
    try:
        netmail = toss_messages(work)
        files = make_attached_files(work)
        part_a_inbound_mail_is_skipped(marlowen, work, netmail, files)
        mail, notes = make_local_copies(work, netmail)
        print("crashmail's junk after the NULs of the header texts:")
        for note in notes:
            print("  " + note)
        part_b_local_copies_convert(marlowen, work, mail, files)
    except Failure as failure:
        print("FAILED: %s" % failure)
        print("work folder: " + work)
        return 1
    if "--keep" in sys.argv:
        print("work folder: " + work)
    else:
        shutil.rmtree(work)
    print("passed: %d messages tossed by crashmail" % len(MESSAGES))
    return 0


if __name__ == "__main__":
    sys.exit(main())

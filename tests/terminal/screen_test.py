#!/usr/bin/python3
"""Runs marlowen under an 80x25 pseudo-terminal and checks the screen a person would see.

Usage: screen_test.py MARLOWEN_BINARY SOURCE_DIR [unittest arguments]

The program's output goes through a pty into a pyte screen of the same size; the tests look at
that screen (its rows and its cursor), not at the escape bytes.
"""
import fcntl
import os
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

try:
    import pyte
except ImportError:
    print("screen_test.py needs pyte: install Debian's python3-pyte (tools/setup-tests.sh does) "
          "and run this test with /usr/bin/python3", file=sys.stderr)
    sys.exit(1)

if len(sys.argv) < 3:
    print(__doc__, file=sys.stderr)
    sys.exit(1)
MARLOWEN = os.path.abspath(sys.argv[1])
SOURCE_DIR = os.path.abspath(sys.argv[2])
del sys.argv[1:3]

# The Windows build runs under Wine, a build for another machine under its emulator:
# MARLOWEN_RUNNER holds the command that runs it (for Wine the build's cmake/wine-run.sh and its
# Wine prefix), its parts separated by "|".
RUNNER = [part for part in os.environ.get("MARLOWEN_RUNNER", "").split("|") if part]
WINE = bool(RUNNER) and MARLOWEN.lower().endswith(".exe")

sys.path.insert(0, os.path.join(SOURCE_DIR, "tools"))
from make_message import message_bytes  # noqa: E402

BANNER = "Marlowen -=- a Flintmoor utility by Talvorne."
SCANNING = "Scanning *.MSG headers..."
TRAP_LINES = ["Oh oh!  Orrick must have messed something up in the code.",
              "Exiting with ErrorLevel = 1."]
# The mail and queue folders are given relative to the run's folder, so that every line fits on
# one row; after the change into the mail folder the queue is one level up.
COMMAND = "mail/..\\queue/File Robot/.TIC/2"
QUEUE_LINE_TAIL = "-->..\\queue\\Q-00209L.006"
FROM_LINE = "From: 2:234/5.0       To: 2:345/6.0"


def message(robot):
    sender = b"File Robot" if robot else b"Someone Else"
    return message_bytes(sender, b"Sysop", b"C:\\FILES\\A.ZIP", b"22 Dec 26  03:00:00",
                         (234, 5), (345, 6), 0x0110, b"Files for you.\r\0")


class Run:
    def __init__(self, status, output, errors):
        self.status = status
        self.output = output
        self.errors = errors


def program_line(command):
    """The program and its arguments for the command tail `command`."""
    if not WINE:
        return RUNNER + [MARLOWEN, command]
    # Wine quotes an argument that holds a blank when it builds the Windows command line; given
    # in pieces split at single blanks, the tail arrives exactly as `command`.
    assert "  " not in command and "\t" not in command and '"' not in command, command
    return RUNNER + [MARLOWEN] + command.split(" ")


# How long a run may take before its test gives up on it: far more than any run needs, also
# under Wine on a busy machine with two cores.
RUN_LIMIT = 60.0


def screen_of(output, rows=25, columns=80):
    screen = pyte.Screen(columns, rows)
    pyte.ByteStream(screen).feed(output)
    return screen


def drawn_and_cursor_shown(output):
    """Whether the output has drawn something and left the cursor visible: how every run that
    is not killed ends."""
    screen = screen_of(output)
    return any(row.strip() for row in screen.display) and not screen.cursor.hidden


def banner_shown(output):
    return screen_of(output).display[0].rstrip() == BANNER


def run_on_terminal(command, cwd, size=(25, 80), when_output=None, until=drawn_and_cursor_shown):
    """Runs marlowen with its stdout on a fresh pty of size (rows, columns) and returns what the
    pty received; (0, 0) is a terminal that does not tell its size.

    The end of the program is not the end of its output: under Wine the console is a process of
    its own, which draws the program's writes when it gets to them and takes the terminal over
    from the program. So the test keeps a slave side of the pty open itself while the program
    runs (a read waits for output and never finds the terminal closed in between), and after
    the end reads on until every process has let go of the terminal or until(output so far)
    holds, whichever comes first. Past RUN_LIMIT the output so far is returned, for the test's
    own checks to tell what is missing; a program still running then fails the test.

    when_output(bytes so far, child, master) is called after every read; the pty is the child's
    controlling terminal, so a Ctrl-C written to the master reaches it as from a keyboard.
    """
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", size[0], size[1], 0, 0))
    with tempfile.TemporaryFile() as errors:
        child = subprocess.Popen(
            program_line(command), cwd=cwd, stdin=slave, stdout=slave, stderr=errors,
            start_new_session=True,
            preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        # Readable once the child has ended, so that a wait for output also sees the end.
        ended = os.pidfd_open(child.pid)
        output = bytearray()
        deadline = time.monotonic() + RUN_LIMIT
        try:
            while True:
                if child.poll() is not None:
                    if slave is not None:
                        os.close(slave)
                        slave = None
                    if until(bytes(output)):
                        break
                left = deadline - time.monotonic()
                if left <= 0:
                    if child.poll() is None:
                        raise AssertionError("marlowen did not end within %.0f s" % RUN_LIMIT)
                    break
                watched = [master] if slave is None else [master, ended]
                ready, _, _ = select.select(watched, [], [], left)
                if master not in ready:
                    continue
                try:
                    chunk = os.read(master, 65536)
                except OSError:  # EIO: no process holds the terminal any more
                    break
                if not chunk:
                    break
                output += chunk
                if when_output:
                    when_output(bytes(output), child, master)
            status = child.wait()
        finally:
            if child.poll() is None:
                child.kill()
                child.wait()
            os.close(ended)
            if slave is not None:
                os.close(slave)
            os.close(master)
        errors.seek(0)
        return Run(status, bytes(output), errors.read())


def rows_of(lines, rows=25, columns=80):
    return [line.ljust(columns) for line in lines] + [" " * columns] * (rows - len(lines))


def skip_text(name):
    return "Skipping " + name + "      "


def overlay(texts):
    """What one row shows after the texts were written over each other from column 1."""
    row = ""
    for text in texts:
        row = text + row[len(text):]
    return row


class MailFolder:
    """A run folder with mail/ and queue/; messages are written in the order the listing gives,
    so that a test can say which kind comes first on the screen."""

    def __init__(self, test, names):
        self.path = tempfile.mkdtemp(prefix="marlowen-screen-")
        test.addCleanup(shutil.rmtree, self.path, True)
        self.mail = os.path.join(self.path, "mail")
        os.mkdir(self.mail)
        os.mkdir(os.path.join(self.path, "queue"))
        for name in names:
            open(os.path.join(self.mail, name), "wb").close()
        # Filling files in place leaves the folder's entries, and so their order, as they are.
        # Wine lists a folder sorted without regard to letter case; an emulator of another
        # machine (qemu-user) lists it as the system does.
        self.names = sorted(os.listdir(self.mail), key=str.upper) if WINE else \
            os.listdir(self.mail)

    def fill(self, contents):
        for name, data in zip(self.names, contents):
            with open(os.path.join(self.mail, name), "wb") as out:
                out.write(data)


def framed(display):
    return "\n".join("%2d|%s|" % (number, row) for number, row in enumerate(display, start=1))


class ScreenTest(unittest.TestCase):
    def assertScreen(self, screen, lines):
        expected = rows_of(lines, rows=screen.lines, columns=screen.columns)
        if screen.display != expected:
            self.fail("the screen shows\n%s\ninstead of\n%s" % (framed(screen.display),
                                                                framed(expected)))

    def assertCursorShown(self, screen):
        self.assertFalse(screen.cursor.hidden, "the cursor is still hidden at the end")

    def check_skip_screens_at_each_skip_line(self, output, head, texts):
        """The screen right before each skip line is written, and before the finish."""
        cut = output.find(b" " * 79)
        self.assertNotEqual(cut, -1, "no line of 79 spaces in the output")
        starts = []
        at = output.find(b"Skipping ")
        while at != -1:
            starts.append(at)
            at = output.find(b"Skipping ", at + 1)
        self.assertEqual(len(starts), len(texts))
        for shown, end in enumerate(starts[1:] + [cut], start=1):
            with self.subTest(after_skip_lines=shown):
                screen = screen_of(output[:end])
                self.assertScreen(screen, head + [overlay(texts[:shown])])
                self.assertEqual((screen.cursor.y, screen.cursor.x), (4, 0))
                self.assertTrue(screen.cursor.hidden)

    def check_skip_screens_as_drawn(self, output, head, texts):
        """The same screens, looked for among every screen the output draws: Wine's console
        draws with sequences of its own, so the program's writes cannot be found in the bytes."""
        screen = pyte.Screen(80, 25)
        stream = pyte.ByteStream(screen)
        wanted = [rows_of(head + [overlay(texts[:shown])]) for shown in range(1, len(texts) + 1)]
        found = 0
        for index in range(len(output)):
            stream.feed(output[index:index + 1])
            if found < len(wanted) and screen.display == wanted[found] and \
                    (screen.cursor.y, screen.cursor.x) == (4, 0) and screen.cursor.hidden:
                found += 1
        self.assertEqual(found, len(wanted), "the screen after skip line %d was never drawn, "
                         "with the cursor hidden at the start of row 5" % (found + 1))

    def test_skip_lines_overwrite_each_other_and_finished_blanks_the_last(self):
        folder = MailFolder(self, ["1.MSG", "LONGER_NAME.MSG", "22.MSG", "A_MUCH_LONGER_NAME.MSG",
                                   "3.MSG"])
        folder.fill([message(robot=False)] * len(folder.names))
        run = run_on_terminal(COMMAND, folder.path)
        self.assertEqual(run.status, 0)
        self.assertEqual(run.errors, b"")

        # Before each skip line, and before the finish, row 5 holds what the skip lines so far
        # left on it, and nothing else has been drawn below the heading.
        head = [BANNER, "", SCANNING, ""]
        texts = [skip_text(name) for name in folder.names]
        if WINE:
            self.check_skip_screens_as_drawn(run.output, head, texts)
        else:
            self.check_skip_screens_at_each_skip_line(run.output, head, texts)

        screen = screen_of(run.output)
        self.assertScreen(screen, head + ["", "Finished!"])
        self.assertEqual((screen.cursor.y, screen.cursor.x), (6, 0))
        self.assertCursorShown(screen)

    def test_cursor_is_hidden_from_the_first_output_to_the_end(self):
        folder = MailFolder(self, ["1.MSG", "2.MSG", "3.MSG"])
        folder.fill([message(robot=True), message(robot=False), message(robot=True)])
        run = run_on_terminal(COMMAND, folder.path)
        self.assertEqual(run.status, 0)

        screen = pyte.Screen(80, 25)
        stream = pyte.ByteStream(screen)
        blank = screen.display
        drawn_while_shown = []
        changes = []  # (byte index, hidden after it) wherever the cursor's visibility changed
        hidden = screen.cursor.hidden
        for index in range(len(run.output)):
            before = screen.display
            stream.feed(run.output[index:index + 1])
            if screen.display != before and not screen.cursor.hidden:
                drawn_while_shown.append(index)
            if screen.cursor.hidden != hidden:
                hidden = screen.cursor.hidden
                changes.append((index, hidden))
        self.assertNotEqual(screen.display, blank)
        self.assertEqual(drawn_while_shown, [], "text drawn while the cursor was visible")
        # Hidden once before anything is drawn, shown once by the very last bytes.
        self.assertEqual(len(changes), 2, changes)
        self.assertTrue(changes[0][1])
        self.assertEqual(changes[1], (len(run.output) - 1, False))

    def test_skip_lines_on_the_bottom_row_stay_visible_one_row_higher(self):
        # (rows of the screen, size the terminal tells); one that tells none has 25 rows.
        for rows, size in ((25, (25, 80)), (30, (30, 80)), (25, (0, 0))):
            with self.subTest(rows=rows, size=size):
                # Heading on rows 1-4, two rows per converted message from row 5: enough
                # converted messages put the cursor on the bottom row before the first skip.
                converted = (rows - 5 + 1) // 2
                skipped = 3
                folder = MailFolder(self, ["%d.MSG" % n for n in range(converted + skipped)])
                folder.fill([message(robot=True)] * converted + [message(robot=False)] * skipped)
                run = run_on_terminal(COMMAND, folder.path, size=size)
                self.assertEqual(run.status, 0)

                lines = [BANNER, "", SCANNING, ""]
                for name in folder.names[:converted]:
                    lines += [FROM_LINE, "mail\\" + name + QUEUE_LINE_TAIL]
                lines += [skip_text(name) for name in folder.names[converted:]]
                lines += ["", "Finished!", ""]
                screen = screen_of(run.output, rows=rows)
                self.assertScreen(screen, lines[-rows:])
                self.assertEqual((screen.cursor.y, screen.cursor.x), (rows - 1, 0))
                self.assertCursorShown(screen)

    def test_a_wide_terminal_still_gets_80_columns(self):
        folder = MailFolder(self, ["1.MSG"])
        folder.fill([message(robot=True)])
        # Absolute folders, deep enough that the report line needs two rows.
        mail = "\\".join(folder.mail.split("/"))
        queue = mail[:-len("mail")] + "queue"
        report = mail + "\\1.MSG-->" + queue + "\\Q-00209L.006"
        self.assertGreater(len(report), 80)
        self.assertLess(len(report), 120)
        run = run_on_terminal(mail + "/" + queue + "/File Robot/.TIC/2", folder.path,
                              size=(25, 120))
        self.assertEqual(run.status, 0)
        screen = screen_of(run.output, columns=120)
        self.assertScreen(screen, [BANNER, "", SCANNING, "", FROM_LINE, report[:80], report[80:],
                                   "", "Finished!"])
        self.assertCursorShown(screen)

    def test_a_line_that_fills_the_row_is_followed_by_the_next_row(self):
        folder = MailFolder(self, [])
        # A mail folder name that makes the report line exactly 80 characters long.
        mail = "M" * 50
        os.rename(folder.mail, os.path.join(folder.path, mail))
        with open(os.path.join(folder.path, mail, "1.MSG"), "wb") as out:
            out.write(message(robot=True))
        report = mail + "\\1.MSG" + QUEUE_LINE_TAIL
        self.assertEqual(len(report), 80)
        run = run_on_terminal(mail + "/..\\queue/File Robot/.TIC/2", folder.path)
        self.assertEqual(run.status, 0)
        screen = screen_of(run.output)
        self.assertScreen(screen, [BANNER, "", SCANNING, "", FROM_LINE, report, "", "Finished!"])
        self.assertCursorShown(screen)

    def test_a_failing_run_shows_the_two_trap_lines(self):
        cases = [
            ("missing mail folder", "nowhere/..\\queue/File Robot/.TIC/2", False,
             [BANNER] + TRAP_LINES),
            ("missing queue folder", "mail/..\\nowhere/File Robot/.TIC/2", True,
             [BANNER, "", SCANNING, "", FROM_LINE] + TRAP_LINES),
        ]
        for name, command, with_message, lines in cases:
            with self.subTest(name):
                folder = MailFolder(self, ["1.MSG"] if with_message else [])
                folder.fill([message(robot=True)])
                run = run_on_terminal(command, folder.path)
                self.assertEqual(run.status, 1)
                self.assertEqual(run.errors, b"")
                screen = screen_of(run.output)
                self.assertScreen(screen, lines)
                self.assertCursorShown(screen)


class InterruptedRunTest(unittest.TestCase):
    """A run over many messages, stopped part-way."""

    @classmethod
    def setUpClass(cls):
        cls.path = tempfile.mkdtemp(prefix="marlowen-screen-big-")
        mail = os.path.join(cls.path, "mail")
        os.mkdir(mail)
        os.mkdir(os.path.join(cls.path, "queue"))
        data = message(robot=False)
        for number in range(20000):
            with open(os.path.join(mail, "%d.MSG" % number), "wb") as out:
                out.write(data)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.path, True)

    def run_and_stop(self, stop, until=drawn_and_cursor_shown):
        """Runs over the big folder and calls stop(child, master) once a skip line is out."""
        stopped = []

        def when_output(output, child, master):
            if not stopped and b"Skipping " in output:
                stopped.append(len(output))
                stop(child, master)

        run = run_on_terminal(COMMAND, self.path, when_output=when_output, until=until)
        self.assertTrue(stopped, "the run never showed a skip line")
        self.assertTrue(screen_of(run.output[:stopped[0]]).cursor.hidden,
                        "the cursor was not hidden when the run was stopped")
        self.assertNotIn(b"Finished!", run.output, "the run ended before it could be stopped")
        self.assertEqual(run.errors, b"")
        return run, screen_of(run.output)

    def test_killed_run_shows_the_cursor_again(self):
        # Under Wine the kill leaves the screen as the run had drawn it so far: the banner.
        run, screen = self.run_and_stop(
            lambda child, master: child.send_signal(signal.SIGTERM),
            until=banner_shown if WINE else drawn_and_cursor_shown)
        self.assertEqual(run.status, -signal.SIGTERM)
        if WINE:
            # No Windows program can catch a kill (Wine's SIGTERM is one, like TerminateProcess):
            # the run stops where it is, and the console keeps the cursor as the run left it.
            # Ctrl-C, Ctrl-Break and a closed console are the ways out it comes back on.
            self.assertEqual(screen.display[0].rstrip(), BANNER)
            return
        self.assertEqual(screen.display[0].rstrip(), BANNER)
        self.assertFalse(screen.cursor.hidden, "the cursor is still hidden after SIGTERM")

    def test_ctrl_c_ends_the_run_with_status_0(self):
        run, screen = self.run_and_stop(lambda child, master: os.write(master, b"\x03"))
        self.assertEqual(run.status, 0)
        self.assertEqual(screen.display[0].rstrip(), BANNER)
        self.assertNotIn(TRAP_LINES[0], "\n".join(screen.display))
        self.assertFalse(screen.cursor.hidden, "the cursor is still hidden after Ctrl-C")


if __name__ == "__main__":
    unittest.main(verbosity=2)

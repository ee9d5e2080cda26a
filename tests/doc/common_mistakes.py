#!/usr/bin/python3
"""Every row of the README's "Common mistakes" table, run with the real program on a copy of the
bundled example: the mistake prints what the row says (each `text` of the cell, and none of
those after "no"), ends with the row's exit status and does to the node what the row's
"how to spot it" tells; the row's mended command converts the robot's messages.

The table's node is /srv/ftn (mail, queue and files below it): a folder of the test stands for
the root directory, so `cd /` and `cd /srv/ftn` go there, and `\\srv\\ftn` in a command line is
that folder's node written with backslashes. A forward-slashed /srv/ftn is left as written: the
program splits it into fields, which is the mistake.

Usage: common_mistakes.py MARLOWEN README EXAMPLES
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

PROGRAM = README = EXAMPLES = None
# A program built for another machine runs under its emulator: MARLOWEN_RUNNER holds the
# command, its parts separated by "|".
RUNNER = [part for part in os.environ.get("MARLOWEN_RUNNER", "").split("|") if part]
ROBOT_MESSAGES = ["1.MSG", "3.MSG", "4.MSG", "5.MSG"]


def table_rows():
    with open(README, encoding="utf-8") as readme:
        text = readme.read()
    section = text.split("\n## Common mistakes\n", 1)[1].split("\n## ", 1)[0]
    rows = []
    for line in section.splitlines():
        if not line.startswith("| ") or line.startswith("| mistake ") or line.startswith("|---"):
            continue
        cells = [cell.strip() for cell in re.split(r"(?<!\\)\|", line.strip("|"))]
        mistake, command, prints, status, spot, mended = cells
        rows.append({"mistake": mistake, "command": command.strip("`"), "prints": prints,
                     "status": int(status), "spot": spot, "mended": mended.strip("`")})
    return rows


def snapshot(folder):
    files = {}
    for top, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(top, name)
            with open(path, "rb") as data:
                files[os.path.relpath(path, folder)] = data.read()
    return files


def converted(message):
    return message[186:188] == b"\xff\xff"


class Node:
    """A root folder with the bundled example at srv/ftn: mail, files and an empty queue."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="marlowen-mistakes-")
        self.node = os.path.join(self.root, "srv", "ftn")
        os.makedirs(os.path.join(self.node, "queue"))
        for folder in ("mail", "files"):
            shutil.copytree(os.path.join(EXAMPLES, folder), os.path.join(self.node, folder))

    def remove(self):
        shutil.rmtree(self.root)

    def run(self, command):
        """COMMAND as the table writes it: `cd FOLDER && marlowen ARGUMENTS`."""
        match = re.fullmatch(r"cd (/\S*) && marlowen (.*)", command)
        if not match:
            raise AssertionError("a command line the test cannot run: " + command)
        folder, arguments = match.groups()
        words = [word.replace("\\srv\\ftn", self.node.replace("/", "\\"))
                 for word in shlex.split(arguments)]
        result = subprocess.run(RUNNER + [PROGRAM] + words, cwd=self.root + folder, capture_output=True,
                                stdin=subprocess.DEVNULL, timeout=60)
        return result.returncode, result.stdout.decode("latin-1")

    def mailer_empties_the_queue(self):
        queue = os.path.join(self.node, "queue")
        for name in os.listdir(queue):
            open(os.path.join(queue, name), "wb").close()

    def files(self, folder):
        return snapshot(os.path.join(self.node, folder))


def untouched(test, node, before, _row):
    test.assertEqual(snapshot(node.root), before, "the run changed the node")


def tic_files_kept(test, node, _before, row):
    test.assertTrue(node.files("queue"), "nothing was converted")
    node.mailer_empties_the_queue()
    node.run(row["command"])
    test.assertEqual(node.files("queue"), {})
    mail = node.files("mail")
    test.assertFalse(set(ROBOT_MESSAGES) & mail.keys(), "the robot's messages stayed")
    test.assertIn("NODELIST.TIC", node.files("files"))
    test.assertIn("WEEKLY.TIC", node.files("files"))


def letter_sent_then_deleted(test, node, _before, row):
    letter = node.files("mail")["2.MSG"]
    test.assertTrue(converted(letter), "the letter was not taken")
    lines = b"".join(node.files("queue").values())
    test.assertIn(b"N T Hello Hello\r\n", lines)
    node.mailer_empties_the_queue()
    node.run(row["command"])
    test.assertNotIn("2.MSG", node.files("mail"), "the letter was not deleted")


def entries_for_zone_1(test, node, _before, row):
    zone_1 = [name for name in node.files("queue") if name.startswith("Q-001")]
    test.assertTrue(zone_1, "no entry for a node of zone 1")
    mended = Node()
    try:
        mended.run(row["mended"])
        test.assertFalse([name for name in mended.files("queue") if name in zone_1],
                         "the mended command writes the same entries")
    finally:
        mended.remove()


def entries_among_the_messages(test, node, _before, row):
    test.assertEqual(node.files("queue"), {}, "the queue got entries")
    mail = node.files("mail")
    test.assertTrue([name for name in mail if name.startswith("Q-")], "no entry in the mail")
    test.assertTrue(all(converted(mail[name]) for name in ROBOT_MESSAGES))
    # Nobody empties those entries: the next run deletes nothing, and sends nothing.
    node.run(row["command"])
    test.assertEqual(node.files("mail").keys(), mail.keys(), "a message was deleted")


# What "how to spot it" says the mistake does to the node, by the row's first words; a check
# that needs a later run (the mailer having emptied the queue) makes it with the row's command.
EFFECTS = {
    "Directories written with": untouched,
    "Separate arguments": untouched,
    "Mail and queue directories swapped": untouched,
    "Sender and suffix swapped": untouched,
    "Suffix without its dot": tic_files_kept,
    "Empty sender": letter_sent_then_deleted,
    "Command line not set": untouched,
    "Zone left out": entries_for_zone_1,
    "Queue directory the same as the mail directory": entries_among_the_messages,
    "Sender typed in double quotes": untouched,
}


def effect_of(mistake):
    found = [check for opening, check in EFFECTS.items() if mistake.startswith(opening)]
    if len(found) != 1:
        raise AssertionError("no check of what this mistake does: " + mistake)
    return found[0]


class CommonMistakesTest(unittest.TestCase):
    def test_every_check_has_its_row(self):
        mistakes = [row["mistake"] for row in table_rows()]
        for opening in EFFECTS:
            self.assertTrue(any(m.startswith(opening) for m in mistakes),
                            "no row of the table for: " + opening)

    def test_each_mistake_does_what_its_row_says(self):
        for row in table_rows():
            with self.subTest(row["mistake"]):
                check = effect_of(row["mistake"])
                node = Node()
                try:
                    before = snapshot(node.root)
                    status, console = node.run(row["command"])
                    self.assertEqual(status, row["status"], console)
                    # Each `text` of the cell is shown; after the word "no", none is.
                    shown, absent = row["prints"].split(" no ", 1) if " no " in row["prints"] \
                        else (row["prints"], "")
                    for text in re.findall(r"`([^`]+)`", shown):
                        self.assertIn(text, console)
                    for text in re.findall(r"`([^`]+)`", absent):
                        self.assertNotIn(text, console)
                    if "for every message" in row["prints"]:
                        self.assertEqual(console.count("Skipping"), 6, console)
                    check(self, node, before, row)
                finally:
                    node.remove()

    def test_each_mended_command_converts_the_robots_messages(self):
        for row in table_rows():
            with self.subTest(row["mistake"]):
                node = Node()
                try:
                    status, console = node.run(row["mended"])
                    self.assertEqual(status, 0, console)
                    self.assertEqual(console.count("-->"), len(ROBOT_MESSAGES), console)
                    mail = node.files("mail")
                    self.assertEqual(sorted(name for name, data in mail.items()
                                            if converted(data)), ROBOT_MESSAGES)
                finally:
                    node.remove()


if __name__ == "__main__":
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    PROGRAM, README, EXAMPLES = sys.argv[1:]
    unittest.main(argv=sys.argv[:1], verbosity=2)

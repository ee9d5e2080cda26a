#!/usr/bin/python3
"""The manual page says what the README says: paragraphs of the README that state the rules a
sysop depends on (the fields, the failures, the marking, the entries, how to free a blocked run)
must stand word for word in the manual as groff renders it.

Usage: manual_agrees.py MANUAL_PAGE README
"""
import re
import subprocess
import sys

# The README paragraphs, by their first words, that the manual must hold as they are.
SHARED_PARAGRAPHS = [
    "Spaces around the first four fields are dropped.",
    "A run fails on:",
    "A new message is marked only after all its lines are in the queue.",
    "An entry is created with its first line",
    "A bad message fails every run at the same place",
]


def normalized(text):
    for fancy, plain in (("\u2010", "-"), ("\u2212", "-"), ("\u2019", "'"), ("\u2018", "'"),
                         ("\u2013", "-")):
        text = text.replace(fancy, plain)
    return " ".join(text.split())


def readme_paragraph(readme, opening):
    for paragraph in re.split(r"\n\s*\n", readme):
        if paragraph.startswith(opening):
            paragraph = re.sub(r"\[([^]]*)\]\([^)]*\)", r"\1", paragraph)  # links: their text
            paragraph = paragraph.replace("`", "").replace("**", "")
            # The manual writes the program's name as the command.
            return normalized(paragraph.replace("Marlowen", "marlowen"))
    raise SystemExit("README.md has no paragraph starting with %r" % opening)


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 1
    manual_page, readme_path = sys.argv[1:]
    # One output line per paragraph, no hyphenation, plain characters.
    rendered = subprocess.run(
        ["groff", "-man", "-Tutf8", "-rLL=5000n", "-rHY=0", "-P-cbou", manual_page],
        check=True, capture_output=True, text=True).stdout
    manual = normalized(rendered)
    with open(readme_path, encoding="utf-8") as readme_file:
        readme = readme_file.read()
    missing = []
    for opening in SHARED_PARAGRAPHS:
        paragraph = readme_paragraph(readme, opening)
        for sentence in re.split(r"(?<=[.:])\s+(?=[A-Z])", paragraph):
            if sentence not in manual:
                missing.append(sentence)
    for sentence in missing:
        print("not in the manual as in the README: " + sentence)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())

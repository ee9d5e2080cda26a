#!/usr/bin/python3
"""Runs the command of an installed systemd service once, as systemd would start it, on a
machine where systemd is not the first process (a container, CI): the unit's User= and Group=,
its EnvironmentFile= read by systemd's rules, ExecStart= with its variables put in, UMask=,
WorkingDirectory= (the root directory by default) and StandardOutput=append:. Any other setting
of the unit that would change how the command runs is refused rather than passed over.

Usage: run_unit.py UNIT_FILE
Exits with the status of the command.
"""
import grp
import os
import pwd
import re
import sys

# Settings that shape the process this script makes; the sandboxing settings only narrow what
# it may touch (systemd-analyze checks them), and the [Unit] ones order it among other units.
HANDLED = {"Type", "User", "Group", "EnvironmentFile", "ExecStart", "UMask",
           "WorkingDirectory", "StandardOutput"}
CHANGES_THE_RUN = {"Environment", "ExecStartPre", "ExecStartPost", "StandardInput",
                   "StandardError", "RootDirectory", "RootImage", "SupplementaryGroups",
                   "DynamicUser", "PassEnvironment", "UnsetEnvironment", "Nice", "LogsDirectory",
                   "StateDirectory", "RuntimeDirectory", "CacheDirectory",
                   "ConfigurationDirectory"}


def unit_settings(path):
    settings, section = {}, None
    with open(path, encoding="utf-8") as unit:
        for line in unit.read().replace("\\\n", " ").splitlines():
            line = line.strip()
            if not line or line[0] in "#;":
                continue
            if line.startswith("["):
                section = line.strip("[]")
                continue
            key, _, value = line.partition("=")
            settings.setdefault((section, key.strip()), []).append(value.strip())
    return settings


def environment_file(path):
    """KEY=VALUE lines as systemd reads them: # and ; start comments, 'single quotes' keep
    every character, "double quotes" take a backslash before " \\ ` $ only, and outside quotes
    a backslash takes the next character as it is; blanks around an unquoted value go."""
    variables = {}
    with open(path, encoding="utf-8") as text:
        content = text.read()
    for line in content.split("\n"):
        stripped = line.lstrip()
        if not stripped or stripped[0] in "#;":
            continue
        key, equals, raw = stripped.partition("=")
        if not equals:
            raise SystemExit("run_unit.py: %s: no '=' in %r" % (path, line))
        value, index, pending_blanks = [], 0, ""
        raw = raw.lstrip()
        while index < len(raw):
            char = raw[index]
            if char == "'":
                end = raw.index("'", index + 1)
                value.append(pending_blanks + raw[index + 1:end])
                pending_blanks, index = "", end + 1
            elif char == '"':
                index += 1
                piece = pending_blanks
                while raw[index] != '"':
                    if raw[index] == "\\" and raw[index + 1] in '"\\`$':
                        index += 1
                    piece += raw[index]
                    index += 1
                value.append(piece)
                pending_blanks, index = "", index + 1
            elif char == "\\" and index + 1 < len(raw):
                value.append(pending_blanks + raw[index + 1])
                pending_blanks, index = "", index + 2
            elif char.isspace():
                pending_blanks += char
                index += 1
            else:
                value.append(pending_blanks + char)
                pending_blanks, index = "", index + 1
        variables[key.strip()] = "".join(value)
    return variables


def command_words(text, variables):
    """ExecStart= split as systemd splits it: blanks separate words, quotes group them, C-style
    backslash escapes are taken, a word that is ${NAME} becomes that one value as one word, a
    word that is $NAME becomes its value split at blanks, and ${NAME} inside a word is put in."""
    if text[:1] in "@-:+!":
        raise SystemExit("run_unit.py: ExecStart= prefixes are not handled: " + text)
    words, index = [], 0
    escapes = {"n": "\n", "t": "\t", "\\": "\\", '"': '"', "'": "'", " ": " "}
    while index < len(text):
        while index < len(text) and text[index].isspace():
            index += 1
        if index == len(text):
            break
        word, quote, whole = "", None, text[index:]
        match = re.match(r"(\$\{(\w+)\}|\$(\w+))(\s|$)", whole)
        if match:
            name = match.group(2) or match.group(3)
            value = variables.get(name, "")
            words.extend([value] if match.group(2) else value.split())
            index += len(match.group(1))
            continue
        while index < len(text) and (quote or not text[index].isspace()):
            char = text[index]
            if quote and char == quote:
                quote = None
            elif not quote and char in "'\"":
                quote = char
            elif char == "\\" and index + 1 < len(text):
                index += 1
                if text[index] not in escapes:
                    raise SystemExit("run_unit.py: escape not handled: \\" + text[index])
                word += escapes[text[index]]
            elif char == "$" and text.startswith("${", index):
                end = text.index("}", index)
                word += variables.get(text[index + 2:end], "")
                index = end
            else:
                word += char
            index += 1
        words.append(word)
    return words


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    settings = unit_settings(sys.argv[1])
    for (section, key) in settings:
        if section == "Service" and key in CHANGES_THE_RUN:
            raise SystemExit("run_unit.py: %s= is not handled" % key)

    def one(key, default=None):
        values = settings.get(("Service", key), [])
        return values[-1] if values else default

    variables = {}
    for entry in settings.get(("Service", "EnvironmentFile"), []):
        optional, path = entry.startswith("-"), entry.lstrip("-")
        if os.path.exists(path):
            variables.update(environment_file(path))
        elif not optional:
            raise SystemExit("run_unit.py: no environment file " + path)
    if len(settings.get(("Service", "ExecStart"), [])) != 1:
        raise SystemExit("run_unit.py: one ExecStart= is handled")
    argv = command_words(one("ExecStart"), variables)

    user = pwd.getpwnam(one("User", "root"))
    group = grp.getgrnam(one("Group", grp.getgrgid(user.pw_gid).gr_name))
    environment = {"PATH": "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
                   "LANG": "C.UTF-8", "USER": user.pw_name, "LOGNAME": user.pw_name,
                   "HOME": user.pw_dir, "SHELL": user.pw_shell}
    environment.update(variables)

    output = one("StandardOutput", "journal")
    if not output.startswith("append:"):
        raise SystemExit("run_unit.py: StandardOutput=%s is not handled" % output)
    # systemd opens the file itself, before it gives the process the unit's user.
    log = os.open(output[len("append:"):], os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o644)
    pid = os.fork()
    if pid == 0:
        os.dup2(log, 1)
        null = os.open("/dev/null", os.O_RDWR)
        os.dup2(null, 0)
        os.dup2(log, 2)  # StandardError= follows StandardOutput= by default
        os.chdir(one("WorkingDirectory", "/"))
        os.umask(int(one("UMask", "0022"), 8))
        os.setgroups([])
        os.initgroups(user.pw_name, group.gr_gid)
        os.setgid(group.gr_gid)
        os.setuid(user.pw_uid)
        os.execve(argv[0], argv, environment)
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status)


if __name__ == "__main__":
    sys.exit(main())

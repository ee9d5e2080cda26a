#!/usr/bin/env python3
"""marlowen and marlowen-bso beside two real binkd nodes on 127.0.0.1.

Our node 2:345/5 has a file robot's messages in its mail directory: for the other node
2:345/6 in every flavour (normal, crash, hold), for a point of ours (2:345/5.1) and for a point
of a third node (2:345/7.1), the attached files named by DOS paths in mixed letter case. One
cycle is the order the package's unit and a sysop's mailer follow: marlowen, marlowen-bso, a
poll of the other node (binkd -p -P), marlowen-bso, marlowen. After it every file for 2:345/6
must stand byte-identical in that node's inbound, its messages, their .TIC files and its flow
files must be gone, the point lines must stand in the .pnt flow files of their bosses, and
nothing else may have changed.

Then trials in which marlowen-bso and binkd (caller and answerer) are killed at random points,
over and over, followed by clean cycles: every file must arrive, and no message may be gone
before all of its files have arrived. The flags of a killed program are aged past every stale
limit before the next step, as the hours between a crash and the next run would.

Everything lives in one temporary folder; the binkd configurations are written there, with
ports of their own; nothing of the machine's own binkd is read or touched.

Usage: end_to_end.py [--marlowen PATH] [--marlowen-bso PATH] [--binkd PATH] [--trials N]
                     [--seconds S] [--seed N] [--keep]
"""
import argparse
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))
from make_message import message_bytes  # noqa: E402

OUR_ADDRESS = "2:345/5"
OTHER_ADDRESS = "2:345/6"
OTHER_FLOW = "01590006"
STEP_SECONDS = 60  # a step that takes longer has hung
FLAG_AGE = 3 * 24 * 3600  # older than any stale limit (binkd's kill-old-bsy 12h below)

LOCAL_ATTACH = 0x0110
CRASH = 0x0002
HOLD = 0x0200


class Failure(Exception):
    pass


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def dos_spelling(path):
    """A DOS spelling of a real path: drive C:, backslashes, every other part in swapped case."""
    parts = [p.swapcase() if i % 2 == 0 else p for i, p in enumerate(path.split("/"))]
    return "C:" + "\\".join(parts)


class Node:
    """One binkd node: its folders and configuration file below the world's folder."""

    def __init__(self, root, name, address, listen_port, peer, peer_port):
        self.root = root / name
        self.outbound = self.root / "outb"
        self.inbound = self.root / "inb"
        for folder in (self.outbound, self.inbound, self.root / "tmp"):
            folder.mkdir(parents=True)
        self.config = self.root / "binkd.cfg"
        lines = [
            f"domain fidonet {self.outbound} 2",
            f"address {address}@fidonet",
            f'sysname "{name}"', f'sysop "{name}"', 'location "127.0.0.1"',
            "nodeinfo 115200,TCP,BINKP",
            f"inbound {self.inbound}", f"inbound-nonsecure {self.inbound}",
            f"temp-inbound {self.root / 'tmp'}",
            f"log {self.root / 'binkd.log'}", "loglevel 4",
            f"pid-file {self.root / 'binkd.pid'}",
            "kill-old-bsy 12h", "call-delay 1", "rescan-delay 1",
            "timeout 10", "connect-timeout 5",
        ]
        if peer:
            lines.append(f"node {peer}@fidonet 127.0.0.1:{peer_port} -")
        if listen_port:
            lines.append(f"listen 127.0.0.1:{listen_port}")
        self.config.write_text("\n".join(lines) + "\n")


class World:
    """The two nodes, our mail and files, and the robot's messages."""

    def __init__(self, base, rng, tools, big_size):
        self.base = base
        self.tools = tools
        self.mail = base / "netmail"
        self.files = base / "Out"
        self.queue = base / "queue"
        for folder in (self.mail, self.files, self.queue):
            folder.mkdir(parents=True)
        self.port = free_port()
        self.ours = Node(base, "ours", OUR_ADDRESS, 0, OTHER_ADDRESS, self.port)
        # The other node answers, and calls no one: it needs no node line.
        self.other = Node(base, "other", OTHER_ADDRESS, self.port, None, 0)
        # Same command line for both programs: the queue relative to the mail folder.
        self.command_line = f"{dos_spelling(str(self.mail))}/..\\queue/File Robot/.TIC/2"
        self.messages = {}  # message name -> (destination, [real file paths])
        self.flavour_of = {}
        self.server = None
        self.kills = {}

        def attach(name, size):
            path = self.files / name
            path.write_bytes(rng.randbytes(size))
            return path

        def relative(path):
            # Relative to the mail folder, as a robot may write it.
            return "..\\" + "\\".join(path.relative_to(self.base).parts).swapcase()

        def message(name, dest, attribute, paths, text):
            # The first file by its absolute DOS path, the .TIC by a relative one.
            subject = " ".join(relative(p) if p.suffix.lower() == ".tic"
                               else dos_spelling(str(p)) for p in paths)
            if len(subject) > 71:
                raise Failure(f"subject of {name} too long for a message: {subject}")
            net, node = dest.split(":")[1].split("/")[0:2]
            node = node.split(".")[0]
            (self.mail / name).write_bytes(message_bytes(
                b"File Robot", b"Sysop", subject.encode(), b"02 Jan 27  03:00:00", (345, 5),
                (int(net), int(node)), attribute, text.encode() + b"\0"))
            self.messages[name] = (dest, paths)

        normal = attach("Weekly.ZIP", 20_000)
        normal_tic = attach("weekly.tic", 300)
        big = attach("NodeList.Z27", big_size)
        big_tic = attach("NODELIST.TIC", 300)
        crash = attach("urgent.zip", 5_000)
        crash_tic = attach("Urgent.Tic", 300)
        hold = attach("HELD.ZIP", 7_000)
        hold_tic = attach("held.tic", 300)
        point = attach("point1.zip", 1_000)
        far_point = attach("Point7.ZIP", 1_000)
        stranger = attach("stranger.zip", 500)
        message("1.MSG", OTHER_ADDRESS, LOCAL_ATTACH, [normal, normal_tic], "Weekly.\r")
        message("2.MSG", OTHER_ADDRESS, LOCAL_ATTACH, [big, big_tic],
                f"\x01INTL {OTHER_ADDRESS} {OUR_ADDRESS}\rNodelist.\r")
        message("3.MSG", OTHER_ADDRESS, LOCAL_ATTACH | CRASH, [crash, crash_tic], "Crash.\r")
        message("4.MSG", OTHER_ADDRESS, LOCAL_ATTACH | HOLD, [hold, hold_tic], "Hold.\r")
        message("5.MSG", OUR_ADDRESS + ".1", LOCAL_ATTACH, [point], "\x01TOPT 1\rOurs.\r")
        message("6.MSG", "2:345/7.1", LOCAL_ATTACH | CRASH, [far_point], "\x01TOPT 1\rFar.\r")
        # Not the robot's: never touched, its file never sent.
        (self.mail / "7.MSG").write_bytes(message_bytes(
            b"Sysop", b"Sysop", dos_spelling(str(stranger)).encode(), b"02 Jan 27  03:00:00",
            (345, 5), (345, 6), LOCAL_ATTACH, b"Mine.\r\0"))
        # Another program's line for a node binkd has no link to: left as it is.
        self.foreign_flow = self.ours.outbound / "01590008.flo"
        self.foreign_flow.write_bytes(f"^{base / 'packet.pkt'}\r\n".encode())

        self.for_other = [n for n, (d, _) in self.messages.items() if d == OTHER_ADDRESS]
        self.other_files = [p for n in self.for_other for p in self.messages[n][1]]
        self.tic_files = [p for p in self.other_files if p.suffix.lower() == ".tic"]
        self.point_flows = {
            self.ours.outbound / "01590005.pnt" / "00000001.flo": point,
            self.ours.outbound / "01590007.pnt" / "00000001.clo": far_point,
        }
        self.contents = {p: p.read_bytes() for p in self.files.iterdir()}
        self.before = snapshot(base)

    # The programs -----------------------------------------------------------------------------

    def marlowen(self):
        return self.run([self.tools.marlowen, self.command_line])

    def bso(self, *options, kill_after=None):
        return self.run(self.bso_argv(*options), kill_after=kill_after)

    def bso_argv(self, *options):
        return [self.tools.bso, "--outbound", self.ours.outbound, "--address", OUR_ADDRESS,
                *options, self.command_line]

    def poll(self, kill_after=None):
        return self.run(self.poll_argv(), kill_after=kill_after)

    def poll_argv(self):
        return ([self.tools.binkd, "-q", "-p", "-P", OTHER_ADDRESS,
                 str(self.ours.config)])

    def start_server(self):
        # Server and client manager, as binkd's service runs: the client manager is what
        # clears a busy flag older than kill-old-bsy, which a killed session leaves.
        log = open(self.base / "server.out", "ab")
        self.server = subprocess.Popen([self.tools.binkd, "-q", str(self.other.config)],
                                       stdout=log, stderr=log, start_new_session=True)
        log.close()
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return
            except OSError:
                if self.server.poll() is not None:
                    raise Failure(f"binkd ended at once: {read(self.base / 'server.out')}")
                time.sleep(0.02)
        raise Failure("binkd does not listen")

    def stop_server(self, sig=signal.SIGTERM):
        if self.server and self.server.poll() is None:
            kill_group(self.server, sig)
            self.server.wait(timeout=STEP_SECONDS)
        self.server = None

    def run(self, argv, kill_after=None):
        """Runs one step; kill_after seconds after its start, its process group gets SIGKILL."""
        return self.start(argv).settle(kill_after)

    def start(self, argv):
        return Running(self, [str(a) for a in argv])

    def age_flags(self):
        """A killed program's .bsy and .csy, as a later run finds them hours after the crash."""
        old = time.time() - FLAG_AGE
        for outbound in (self.ours.outbound, self.other.outbound):
            for flag in list(outbound.rglob("*.bsy")) + list(outbound.rglob("*.csy")):
                try:
                    os.utime(flag, (old, old))
                except FileNotFoundError:
                    pass

    # The checks -------------------------------------------------------------------------------

    def arrived(self):
        """Contents of every file in the other node's inbound."""
        return {p.read_bytes() for p in self.other.inbound.iterdir() if p.is_file()}

    def check_nothing_lost(self):
        """No message for the other node is gone before all its files have arrived, no file of
        ours is gone unless it is the .TIC of a message that is gone, and no flow file lists a
        file twice while it is live (two offers of one file can break a binkp session)."""
        for flow in self.ours.outbound.rglob("*.?lo"):
            lines = live_lines(flow)
            if len(lines) != len(set(lines)):
                raise Failure(f"{rel(self.base, flow)} lists a file twice: {lines}")
        arrived = self.arrived()
        for name in self.for_other:
            if not (self.mail / name).exists():
                for path in self.messages[name][1]:
                    if self.contents[path] not in arrived:
                        raise Failure(f"{name} is gone, but {path.name} never arrived")
        for path in self.contents:
            if not path.exists():
                owner = next(n for n, (_, ps) in self.messages.items() if path in ps)
                if path not in self.tic_files or (self.mail / owner).exists():
                    raise Failure(f"{path.name} is gone while {owner} stands")

    def done(self):
        return not any((self.mail / n).exists() for n in self.for_other)

    def check_end_state(self, exact_names):
        """What one whole cycle (or the clean cycles after a trial) must leave."""
        problems = []
        inbound = {p.name: p.read_bytes() for p in self.other.inbound.iterdir()}
        for path in self.other_files:
            if exact_names and inbound.get(path.name) != self.contents[path]:
                problems.append(f"{path.name} not byte-identical in the other node's inbound")
            elif self.contents[path] not in inbound.values():
                problems.append(f"{path.name} never arrived")
        if exact_names and set(inbound) != {p.name for p in self.other_files}:
            problems.append(f"other node's inbound holds {sorted(inbound)}")
        for name in self.for_other:
            if (self.mail / name).exists():
                problems.append(f"{name} still stands")
        for path in self.tic_files:
            if path.exists():
                problems.append(f"{path.name} still stands")
        left = sorted(p.name for p in self.ours.outbound.glob(OTHER_FLOW + ".*"))
        if left:
            problems.append(f"other node's files still in the outbound: {left}")
        for flow, path in self.point_flows.items():
            lines = live_lines(flow)
            if len(lines) != 1 or not same_file(lines[0], path):
                problems.append(f"{flow.relative_to(self.base)} holds {lines}, not {path}")

        # Nothing else changed: every path of the first snapshot but those above, with its
        # bytes (the point messages now carry the converted mark), and no new path but the
        # point flow files, the inbound's files and the logs.
        after = snapshot(self.base)
        expected = dict(self.before)
        for name in self.for_other:
            del expected[rel(self.base, self.mail / name)]
        for path in self.tic_files:
            del expected[rel(self.base, path)]
        for name, (dest, _) in self.messages.items():
            if dest not in (OTHER_ADDRESS,):
                data = bytearray(expected[rel(self.base, self.mail / name)])
                data[186:188] = b"\xff\xff"
                expected[rel(self.base, self.mail / name)] = bytes(data)
        mine = {rel(self.base, f) for f in self.point_flows}
        mine |= {rel(self.base, f.parent) for f in self.point_flows}
        logs = {"steps.log", "server.out", "ours/binkd.log", "other/binkd.log", "other/binkd.pid"}
        for key in sorted(set(expected) | set(after)):
            if key in logs or key.startswith("other/inb/") or key in mine:
                continue
            if key.startswith("queue/"):
                continue  # checked below, by its lines
            if key not in after:
                problems.append(f"{key} is gone")
            elif key not in expected:
                problems.append(f"{key} is new")
            elif after[key] != expected[key]:
                problems.append(f"{key} changed")
        # marlowen-bso's record of what it handed over stands beside the entry it speaks of.
        queue = {p.name: p.read_bytes() for p in self.queue.iterdir()}
        if set(queue) - {"Q-POINT.001.bso"} != {"Q-POINT.001"}:
            problems.append(f"queue holds {sorted(queue)}, not the points' entry alone")
        elif sorted(queue["Q-POINT.001"].split(b"\r\n")) != sorted(
                [b""] + [self.queue_line(n).rstrip(b"\r\n") for n in ("5.MSG", "6.MSG")]):
            problems.append(f"points' entry holds {queue['Q-POINT.001']!r}")
        if problems:
            raise Failure("; ".join(problems))

    def queue_line(self, name):
        data = (self.mail / name).read_bytes()
        subject = data[72:144].rstrip(b"\0")
        attribute = int.from_bytes(self.before[rel(self.base, self.mail / name)][186:188],
                                   "little")
        flavour = b"H T " if attribute & HOLD else b"C T " if attribute & CRASH else b"N T "
        return flavour + subject + b" " + subject.split(b"\\")[-1] + b"\r\n"


class Running:
    """A step started in a session of its own, its output appended to steps.log."""

    def __init__(self, world, argv):
        self.world, self.argv = world, argv
        self.log = open(world.base / "steps.log", "ab")
        self.log.write(f"$ {' '.join(argv)}\n".encode())
        self.log.flush()
        self.started = time.monotonic()
        self.process = subprocess.Popen(argv, cwd=world.base, stdout=self.log,
                                        stderr=subprocess.STDOUT, start_new_session=True)

    def settle(self, kill_after=None):
        process, killed = self.process, False
        if kill_after is not None:
            time.sleep(max(0.0, self.started + kill_after - time.monotonic()))
            if process.poll() is None:
                kill_group(process, signal.SIGKILL)
                killed = True
                name = os.path.basename(self.argv[0])
                self.world.kills[name] = self.world.kills.get(name, 0) + 1
        try:
            process.wait(timeout=STEP_SECONDS)
        except subprocess.TimeoutExpired:
            kill_group(process, signal.SIGKILL)
            process.wait()
            raise Failure(f"{self.argv[0]} hung")
        self.log.write(f"# exit {process.returncode}{' (killed)' if killed else ''}\n".encode())
        self.log.close()
        return Step(process.returncode, killed, time.monotonic() - self.started)


class Step:
    def __init__(self, status, killed, seconds):
        self.status, self.killed, self.seconds = status, killed, seconds


def kill_group(process, sig):
    try:
        os.killpg(process.pid, sig)
    except ProcessLookupError:
        pass


def read(path):
    try:
        return path.read_text(errors="replace")
    except FileNotFoundError:
        return ""


def rel(base, path):
    return path.relative_to(base).as_posix()


def snapshot(base):
    """Every file below base with its bytes, every folder with None."""
    found = {}
    for path in base.rglob("*"):
        found[rel(base, path)] = None if path.is_dir() else path.read_bytes()
    return found


def live_lines(flow):
    """The lines of a flow file that a mailer still has to send."""
    try:
        text = flow.read_bytes().decode("latin-1")
    except FileNotFoundError:
        return []
    return [line for line in text.replace("\r", "").split("\n")
            if line and line[0] not in "~;"]


def same_file(line, path):
    target = line[1:] if line[0] in "^#-@" else line
    try:
        return os.path.samefile(target, path)
    except OSError:
        return False


# The runs -----------------------------------------------------------------------------------

def whole_cycle(world):
    """marlowen, marlowen-bso, a poll, marlowen-bso, marlowen: each must succeed."""
    timings = {}
    for label, step in (("marlowen", world.marlowen), ("marlowen-bso", world.bso),
                        ("poll", world.poll), ("marlowen-bso again", world.bso),
                        ("marlowen again", world.marlowen)):
        result = step()
        if result.status != 0:
            raise Failure(f"{label} exited with {result.status} (see {world.base}/steps.log)")
        timings.setdefault(label.split()[0], result.seconds)
    return timings


def chaos_cycle(world, rng, timings):
    """One cycle with marlowen-bso and binkd killed at random points of their runs; now and
    then marlowen-bso runs while binkd is in session."""
    def maybe_kill(name):
        return rng.uniform(0, 1.5 * timings[name]) if rng.random() < 0.7 else None

    world.marlowen()
    world.check_nothing_lost()
    if world.bso(*(["--sent-only"] if rng.random() < 0.3 else []),
                 kill_after=maybe_kill("marlowen-bso")).killed:
        world.age_flags()
    poll = world.start(world.poll_argv())
    overlapping = rng.random() < 0.3
    if overlapping:
        time.sleep(rng.uniform(0, timings["poll"]))
        beside = world.bso(kill_after=maybe_kill("marlowen-bso"))
    step = poll.settle(maybe_kill("poll"))
    server_killed = step.killed and rng.random() < 0.3
    if server_killed:
        # The answering node dies with it, and is started again once its flags are stale.
        world.stop_server(signal.SIGKILL)
    if step.killed or step.status != 0 or (overlapping and beside.killed):
        world.age_flags()
    if server_killed:
        world.start_server()
    if world.bso(kill_after=maybe_kill("marlowen-bso")).killed:
        world.age_flags()
    world.check_nothing_lost()


def make_world(tools, rng, big_size, keep, label):
    # A short folder name: the robot's subjects hold 71 characters.
    base = Path(tempfile.mkdtemp(prefix="mb", dir="/tmp"))
    try:
        world = World(base, rng, tools, big_size)
    except BaseException:
        shutil.rmtree(base, ignore_errors=True)
        raise
    world.keep = keep
    world.label = label
    return world


def finish(world, failed):
    world.stop_server()
    if failed:
        # What a CI log needs to tell the fault: the steps' consoles and both nodes' logs.
        for log in ("steps.log", "ours/binkd.log", "other/binkd.log"):
            lines = read(world.base / log).splitlines()[-40:]
            print(f"--- the end of {log}:", *lines, sep="\n  ", file=sys.stderr)
    if failed or world.keep:
        print(f"  kept: {world.base}", file=sys.stderr)
    else:
        shutil.rmtree(world.base, ignore_errors=True)


def find_tool(explicit, name, extra=()):
    if explicit:
        return os.path.abspath(explicit)
    found = shutil.which(name, path=os.pathsep.join([os.environ.get("PATH", ""), *extra]))
    if not found:
        sys.exit(f"{name} not found: give its path with --{name}")
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--marlowen")
    parser.add_argument("--marlowen-bso", dest="bso")
    parser.add_argument("--binkd")
    parser.add_argument("--trials", type=int, default=25, help="kill trials at most")
    parser.add_argument("--seconds", type=float, default=120,
                        help="no new kill trial after this many seconds")
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--keep", action="store_true", help="keep the folders of passed runs")
    args = parser.parse_args()
    sys.stdout.reconfigure(line_buffering=True)
    tools = argparse.Namespace(marlowen=find_tool(args.marlowen, "marlowen"),
                               bso=find_tool(args.bso, "marlowen-bso"),
                               binkd=find_tool(args.binkd, "binkd", ("/usr/sbin", "/sbin")))
    seed = args.seed if args.seed is not None else random.randrange(1 << 32)
    rng = random.Random(seed)
    print(f"seed {seed}; marlowen {tools.marlowen}, marlowen-bso {tools.bso}, "
          f"binkd {tools.binkd}")
    began = time.monotonic()

    world = make_world(tools, rng, 1_000_000, args.keep, "whole cycle")
    failed = True
    try:
        world.start_server()
        timings = whole_cycle(world)
        world.check_end_state(exact_names=True)
        status = world.run([tools.bso, "--outbound", world.ours.outbound, "--address",
                            OUR_ADDRESS, "--status", world.command_line])
        if status.status != 0:
            raise Failure(f"marlowen-bso --status exited with {status.status}")
        shown = read(world.base / "steps.log").split("--status", 1)[1]
        for point in ("2:345/5.1", "2:345/7.1"):
            if point not in shown:
                raise Failure(f"marlowen-bso --status does not show {point}: {shown}")
        failed = False
        print(f"whole cycle: passed ({', '.join(f'{k} {v:.3f} s' for k, v in timings.items())})")
    except Failure as failure:
        print(f"whole cycle: FAILED: {failure}", file=sys.stderr)
        return 1
    finally:
        finish(world, failed)

    trials = 0
    while trials < args.trials and time.monotonic() - began < args.seconds:
        trials += 1
        # A bigger file in the trials, so that a kill can land in the middle of its transfer.
        world = make_world(tools, rng, 4_000_000, args.keep, f"trial {trials}")
        failed = True
        try:
            world.start_server()
            cycles = rng.randint(1, 4)
            for _ in range(cycles):
                chaos_cycle(world, rng, timings)
            # At least one clean cycle: binkd clears what a killed binkd left (its .csy and
            # poll), as its next call would.
            clean = 0
            while clean == 0 or not world.done():
                clean += 1
                if clean > 4:
                    raise Failure("the messages for the other node stand after 4 clean cycles")
                world.marlowen()
                world.check_nothing_lost()
                world.bso()
                world.poll()
                world.bso()
            world.marlowen()
            world.check_nothing_lost()
            world.check_end_state(exact_names=False)
            failed = False
            kills = ", ".join(f"{k} {v}" for k, v in sorted(world.kills.items())) or "none"
            print(f"trial {trials}: passed ({cycles} cycles with kills ({kills}), {clean} clean)")
        except Failure as failure:
            print(f"trial {trials}: FAILED: {failure} (seed {seed})", file=sys.stderr)
            return 1
        finally:
            finish(world, failed)
    print(f"{trials} kill trials passed in {time.monotonic() - began:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())

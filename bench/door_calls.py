#!/usr/bin/env python3
"""Figures of the real door on loopback calls, each beside its reference.

    bench/door_calls.py BUILD [figure ...]

figures (default: all):
  syscalls  system calls per KB for the info screen showing a 117 KB ANSI
            file, telnet and pty callers, the pty's reading at four speeds
            (strace -f: every call from the key that asks for the screen to
            the key that ends it, over the bytes a call with the screen got
            more than one without it); reference: cat of the file into a pty
  idle      wake-ups and CPU a second while the door waits with nothing due
            (voluntary and involuntary context switches and scheduler time
            from /proc): every prompt (menu, line read, info screen, a
            display file's pause, paging, the chats), each without a sysop
            terminal, in a tmux pane as the sysop's terminal and detached
            with a velk-sysop console attached; a telnet caller, and a pty
            caller at the menu; and the door waiting for a telnet-listen
            caller who does not come (no console before the call)
  sysop_idle  velk-sysop attached to a door idle at the menu: its wake-ups
            and CPU a second beside the door's, the same way as idle
  stall     a telnet caller who stops reading during that screen: the door's
            CPU and wake-ups over 2 s, then how long SIGTERM takes to end
            the call
  load      256 simultaneous telnet calls each showing the file and
            quitting: total CPU, each door's own peak RSS (VmHWM) and Pss
            read from /proc before its call ends, every log line whole,
            every record back; reference: 256 socat relays of the file to
            callers at once; min/median/max of 5 rounds
  pipeline  CPU per byte: the output pipeline (BUILD/bench/bench_term on
            that file) beside tmux's server taking the file 90 times over
            (10.8 MB) from its pane's pty; and the whole door sending those
            10.8 MB to a pty caller beside tmux through its pty, by wall
            clock and per CPU-second; min/median/max of 5 rounds
  bigfile   a 10.8 MB info screen (the test art, concatenated) to a telnet
            caller (BUILD/bench/door_reader, from the key to the last byte);
            reference: socat sending the file over loopback to that reader
  window    the 117 KB art 8 times (958 KB) as info screen to a telnet
            caller whose receive window is 16 KB (SO_RCVBUF before it
            connects), from the key to the last byte; reference: the same
            caller with the default window
  throughput
            five rounds, min / median / max: the 10.8 MB screen to a telnet
            caller (BUILD/bench/door_reader) beside socat sending it to the
            same reader, per CPU-second of the door, an AVATAR screen of the
            same size (wild1.avt over and over) to an AVATAR caller beside
            it, and bench_term's ANSI and AVATAR screens
  kit       the wall example (examples/wall.cpp on this build's shared kit)
            idle at its question, telnet and pty caller, without a sysop
            terminal: wake-ups and CPU a second as idle measures them;
            reference: velk at its menu in the same run
  echo      key to echo at a line prompt (the page request's reason), 2000
            keys from a telnet caller, p50/p99; reference: socat echoing
            on loopback, the same keys

Every call is on 127.0.0.1, every wait is bounded.
"""
import os
import pty
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

ART = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "screens", "ansi", "20fobmain.ans")
CALLER = ("UserName = Ena Tester\nLocation = Loopback\nBaud = 38400\nComPort = 1\nAnsi = yes\n"
          "TimeLeft = 30\nMultiLine = 1\n")
MENU = b" Your Choise ? "


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class System:
    """A stand-in BBS system with the door installed and the art as its info screen."""

    def __init__(self, build, root, art=ART, caller=CALLER, extra_env=None, screen="VELK_NFO.ANS"):
        self.build, self.root, self.extra_env = build, root, extra_env or {}
        self.bbs, self.door = os.path.join(root, "bbs"), os.path.join(root, "door")
        os.makedirs(self.door)
        src = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "samples")
        for f in os.listdir(src):
            shutil.copy(os.path.join(src, f), self.door)
        shutil.copy(art, os.path.join(self.door, screen))
        shutil.copy(os.path.join(build, "velk"), self.door)
        with open(os.path.join(root, "caller.txt"), "w") as f:
            f.write(caller)
        subprocess.run([os.path.join(build, "tools", "velk-bbs"), "make", self.bbs, os.path.join(root, "caller.txt")],
                       check=True, stdout=subprocess.DEVNULL)
        self.made_with = self.show_record()

    def env(self, com1):
        return dict({"PATH": "/usr/bin:/bin", "TERM": "xterm-256color", "LANG": "C.UTF-8", "RA": self.bbs,
                     "VELK_COM1": com1, "VELK_DRIVES": "C=%s,D=%s" % (self.root, self.bbs)}, **self.extra_env)

    def start(self, com1, wrap=()):
        out = open(os.path.join(self.root, "door.out"), "wb")
        return subprocess.Popen(list(wrap) + [os.path.join(self.door, "velk")], cwd=self.bbs, env=self.env(com1),
                                stdin=subprocess.DEVNULL, stdout=out, stderr=out, start_new_session=True)

    def show_record(self):
        r = subprocess.run([os.path.join(self.build, "tools", "velk-bbs"), "show", os.path.join(self.bbs, "EXITINFO.BBS")],
                           capture_output=True, text=True)
        return r.stdout if r.returncode == 0 else ""

    def record_back(self):
        """The door wrote the record back: whole, and no longer as the stand-in BBS made it (its write time)."""
        after = self.show_record()
        return "Ena Tester" in after and self.made_with != after

    def log_whole(self):
        """Every line of the log is one whole entry: CR LF ended, none run into another."""
        with open(os.path.join(self.bbs, "RA.LOG"), "rb") as f:
            text = f.read()
        lines = text.split(b"\r\n")
        return text.endswith(b"\r\n") and all(b"\n" not in l and b"\r" not in l for l in lines)


class Caller:
    """The caller's end: a telnet socket (commands dropped, nothing answered) or a pty master.
    pause_ms after each read makes a slower reader."""

    def __init__(self, fd, telnet):
        self.fd, self.telnet, self.seen, self.mark, self.pause_ms = fd, telnet, b"", 0, 0

    @staticmethod
    def telnet_to(port, seconds=10, receive_buffer=0):
        """receive_buffer: SO_RCVBUF set before connecting, which makes the caller's window that small."""
        end = time.time() + seconds
        while time.time() < end:
            s = socket.socket()
            if receive_buffer:
                s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
            try:
                s.connect(("127.0.0.1", port))
                return Caller(s.detach(), True)
            except OSError as e:
                err = e
                s.close()
                time.sleep(0.02)
        raise RuntimeError("the door never listened: %s" % err)

    def pump(self, ms):
        if not select.select([self.fd], [], [], ms / 1000)[0]:
            return False
        try:
            b = os.read(self.fd, 65536)
        except OSError:
            b = b""
        if not b:
            return None
        self.seen += b
        if self.pause_ms:
            time.sleep(self.pause_ms / 1000)
        return True

    def wait_for(self, text, seconds=20):
        end = time.time() + seconds
        while True:
            at = self.seen.find(text, self.mark)
            if at >= 0:
                self.mark = at + len(text)
                return True
            if time.time() >= end or self.pump(50) is None:
                return False

    def settle(self, quiet_ms=300, seconds=20):
        end = time.time() + seconds
        while time.time() < end and self.pump(quiet_ms):
            pass

    def type(self, keys):
        os.write(self.fd, keys)

    def close(self):
        os.close(self.fd)
        if getattr(self, "slave", None) is not None:
            os.close(self.slave)


def pty_line():
    # The slave stays open with us too: a pty whose slave was closed before
    # the door opens it may report a hang-up to the door's first look.
    master, slave = pty.openpty()
    c = Caller(master, False)
    c.slave = slave
    return c, os.ttyname(slave)


def call(system, kind, with_screen, wrap=(), pause_ms=0):
    """One call: the menu, the info screen when asked for, a key, Q. Bytes the caller got."""
    if kind == "telnet":
        port = free_port()
        door = system.start("telnet-listen:127.0.0.1:%d" % port, wrap)
        c = Caller.telnet_to(port)
    else:
        c, name = pty_line()
        door = system.start(name, wrap)
    c.pause_ms = pause_ms
    assert c.wait_for(MENU), c.seen[-300:]
    c.settle(200)
    if with_screen:
        c.type(b"N")
        c.settle(300)
        c.type(b" ")
        assert c.wait_for(MENU)
        c.settle(200)
    c.type(b"Q")
    end = time.time() + 20
    while door.poll() is None and time.time() < end:
        c.pump(20)
    c.close()
    door.wait(5)
    return len(c.seen)


def strace_total(path):
    with open(path) as f:
        for line in f:
            if line.strip().endswith("total"):
                return int(line.split()[3])
    return 0


def fig(what, value, unit, ref=""):
    print("%-62s %12s %-10s %s" % (what, value, unit, ref))


def spread(values, fmt="%.1f"):
    """min / median / max of a figure's rounds."""
    v = sorted(values)
    return " / ".join(fmt % x for x in (v[0], v[len(v) // 2], v[-1]))


def calls_between_keys(trace):
    """System calls from the door's read of the N that asks for the screen to its read of the key that ends it."""
    import re
    with open(trace) as f:
        lines = [l for l in f if re.match(r"\d+ +[a-z_0-9]+\(", l) or "resumed>" in l]
    start = next(i for i, l in enumerate(lines) if re.search(r'read\(\d+, "N"', l))
    end = next(i for i, l in enumerate(lines) if i > start and re.search(r'read\(\d+, " "', l))
    return end - start


def display_file_calls(trace):
    """The info screen's system calls before its bytes: from the key that asks for it to the open of the file
    (the search), and from the open to the file's first read (the open's checks and what the door reads first)."""
    import re
    with open(trace) as f:
        lines = [l for l in f if re.match(r"\d+ +[a-z_0-9]+\(", l)]
    start = next(i for i, l in enumerate(lines) if re.search(r'read\(\d+, "N"', l))
    opened = next(i for i, l in enumerate(lines) if i > start and "VELK_NFO" in l and "openat" in l and "= -1" not in l)
    fd = re.search(r"= (\d+)$", lines[opened].strip()).group(1)
    first_read = next(i for i, l in enumerate(lines) if i > opened and re.search(r"\b(p?read(64)?)\(%s," % fd, l))
    return opened - start - 1, first_read - opened - 1, [l.split("(")[0].split()[-1] for l in lines[opened + 1:first_read]]


def figure_syscalls(build):
    # Callers who read as fast as they can, and pty callers who pause after
    # each read (the kernel then hands the door room a few KB at a time).
    for kind, pause_ms in (("telnet", 0), ("pty", 0), ("pty", 1), ("pty", 5), ("pty", 20)):
        sizes, calls = [], 0
        for with_screen in (True, False):
            with tempfile.TemporaryDirectory(prefix="velk-bench-") as root:
                system = System(build, root)
                out = os.path.join(root, "strace.txt")
                sizes.append(call(system, kind, with_screen, ["strace", "-f", "-o", out], pause_ms))
                if with_screen:
                    calls = calls_between_keys(out)
                    if kind == "telnet":
                        search, opening, names = display_file_calls(out)
        kb = (sizes[0] - sizes[1]) / 1024
        reader = "reads as fast as it can" if pause_ms == 0 else "pauses %d ms a read" % pause_ms
        fig("%s (%s): system calls per KB, %.0f KB screen" % (kind, reader, kb), "%.2f" % (calls / kb), "calls/KB",
            "(%d calls from its key to the next, file search and reads included)" % calls)
        if kind == "telnet":
            fig("  the info screen's file: calls from its key to its open", search, "calls",
                "(its search, and the clear screen's look for node messages: 1 once the folder has not changed for 2 s)")
            fig("  from its open to its first read", opening, "calls", "(%s)" % " ".join(names))
    # Reference: cat writing the same file into a pty that is read.
    c, name = pty_line()
    with tempfile.TemporaryDirectory() as root:
        out = os.path.join(root, "s.txt")
        with open(name, "wb") as tty:
            p = subprocess.Popen(["strace", "-c", "-o", out, "cat", ART], stdout=tty)
            while p.poll() is None:
                c.pump(5)
        fig("reference: cat of the file into a pty, whole run", strace_total(out), "calls")
    c.close()


def cpu_seconds(pid):
    with open("/proc/%d/schedstat" % pid) as f:
        return int(f.read().split()[0]) / 1e9


def switches(pid, kinds=("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
    n = 0
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.split(":")[0] in kinds:
                n += int(line.split()[1])
    return n


class Sysop:
    """Where the sysop watches the call: nowhere ("none": detached), the tmux
    pane the door runs in ("tmux"), or a velk-sysop console in a tmux pane
    attached to the detached door ("console")."""

    def __init__(self, mode, system):
        self.mode, self.system, self.servers = mode, system, []

    def tmux(self, server, *args):
        return subprocess.run(["tmux", "-L", server, "-f", os.path.join(self.system.root, "tmux.conf")] + list(args),
                              capture_output=True, text=True, stdin=subprocess.DEVNULL,
                              env={"PATH": "/usr/bin:/bin", "TERM": "xterm-256color", "LC_ALL": "C.UTF-8"})

    def pane(self, program, env, rows):
        """A tmux server of its own running program in an 80-column pane; its name."""
        server = "velk-bench-%d-%d" % (os.getpid(), len(self.servers) + time.time_ns() % 100000)
        with open(os.path.join(self.system.root, "tmux.conf"), "w") as f:
            f.write("set -g status off\nset -g remain-on-exit on\n")
        cmd = "exec env -i %s %s" % (" ".join("'%s=%s'" % kv for kv in env.items()), program)
        self.tmux(server, "new-session", "-d", "-s", "velk", "-x", "80", "-y", str(rows), "-c", self.system.bbs, cmd)
        self.servers.append(server)
        return server

    def pane_shows(self, server, text, seconds=10):
        end = time.time() + seconds
        while time.time() < end:
            if text in self.tmux(server, "capture-pane", "-p", "-t", "velk").stdout:
                return True
            time.sleep(0.05)
        return False

    def start(self, com1):
        """The door on the caller's line com1; its pid."""
        if self.mode != "tmux":
            self.door = self.system.start(com1)
            return self.door.pid
        self.door = None
        self.door_pane = self.pane(os.path.join(self.system.door, "velk"), self.system.env(com1), 25)
        end = time.time() + 10
        while time.time() < end:
            pid = self.tmux(self.door_pane, "display-message", "-p", "-t", "velk", "#{pane_pid}").stdout.strip()
            if pid:
                return int(pid)
            time.sleep(0.05)
        raise RuntimeError("no tmux pane")

    def call_began(self):
        """The caller is at the menu: the console attaches now, as a sysop's would."""
        if self.mode == "console":
            self.console = self.attach()

    def attach(self):
        sock = os.path.join(self.system.bbs, "velk", "node1.sock")
        end = time.time() + 10
        while not os.path.exists(sock) and time.time() < end:
            time.sleep(0.02)
        env = {k: v for k, v in self.system.env("").items() if k != "VELK_COM1"}
        server = self.pane(os.path.join(self.system.build, "tools", "velk-sysop") + " 1", env, 26)
        assert self.pane_shows(server, "Ctrl-] detach"), "the console did not attach"
        return server

    def press(self, *keys):
        """The sysop's keys (tmux send-keys names); without a sysop terminal a
        console attaches for them and detaches again."""
        if self.mode == "tmux":
            self.tmux(self.door_pane, "send-keys", "-t", "velk", *keys)
        elif self.mode == "console":
            self.tmux(self.console, "send-keys", "-t", "velk", *keys)
        else:
            console = self.attach()
            self.tmux(console, "send-keys", "-t", "velk", *keys)
            time.sleep(0.3)
            self.tmux(console, "send-keys", "-t", "velk", "C-]")
            end = time.time() + 5
            while time.time() < end and "1" not in self.tmux(console, "display-message", "-p", "-t", "velk",
                                                             "#{pane_dead}").stdout:
                time.sleep(0.05)

    def close(self, pid):
        """SIGTERM ends the call; False when the door was still there 10 s later (then killed)."""
        ended = True
        try:
            os.kill(pid, signal.SIGTERM)
            end = time.time() + 10
            while time.time() < end and os.path.exists("/proc/%d" % pid) and \
                    open("/proc/%d/stat" % pid).read().split(") ")[1][0] != "Z":
                time.sleep(0.02)
            if time.time() >= end:
                ended = False
                os.kill(pid, signal.SIGKILL)
        except (ProcessLookupError, FileNotFoundError):
            pass
        if self.door is not None:
            self.door.wait(10)
        for server in self.servers:
            path = self.tmux(server, "display-message", "-p", "#{socket_path}").stdout.strip()
            self.tmux(server, "kill-server")
            if path and os.path.exists(path):
                os.unlink(path)  # tmux leaves it behind
        return ended


def after_keys(keys, shown):
    """Gets to a prompt from the menu: the caller types keys, the door shows shown."""
    def reach(c, sysop):
        if keys:
            c.type(keys)
            assert c.wait_for(shown), c.seen[-300:]
    return reach


def reach_paging(c, sysop):
    after_keys(b"P", b"SySop : ")(c, sysop)
    c.type(b"help\r")
    assert c.wait_for(b"Yelling")
    c.settle(300)
    time.sleep(0.5)  # past the note, into the rest


def sysop_keys(keys, shown=None):
    """Gets to a prompt from the menu: the sysop presses keys, the caller sees shown."""
    def reach(c, sysop):
        sysop.press(*keys)
        if shown:
            assert c.wait_for(shown), c.seen[-300:]
        time.sleep(0.3)
    return reach


reach_emsi_handshake = sysop_keys(["M-c"], b"**EMSI_CHTF5D4\r")


def reach_emsi_chat(c, sysop):
    reach_emsi_handshake(c, sysop)
    c.type(b"**EMSI_ACKA490\r")
    c.settle(500)


EMSI_CALLER = CALLER + "EmsiSession = 1\nEmsiCapabilities = CHT,TAB\n"
# A rest of 30 s after a short note: the wait between two notes has nothing due.
REST_TUNE = "TONE 440 5\nWAIT 3000\n"

# (row, how to get there, caller description, door environment, files in the door or BBS directory)
IDLE_PROMPTS = [
    ("menu", after_keys(b"", b""), CALLER, {}, {}),
    ("line read (the page request's reason)", after_keys(b"P", b"SySop : "), CALLER, {}, {}),
    ("info screen", after_keys(b"N", b"(c) the Velk authors"), CALLER, {}, {}),
    ("display file's pause (^A, waits as the more prompt)", after_keys(b"N", b"press Enter"), CALLER, {},
     {"door/VELK_NFO.ANS": b"Info, press Enter\r\n\x01After\r\n"}),
    ("menu, the status bar's clock page (F4)", sysop_keys(["F4"]), CALLER, {}, {}),
    ("paging, the rest between two notes", reach_paging, CALLER, {}, {"bbs/PAGE.RA": REST_TUNE.encode()}),
    ("paging, while the tune plays (4.3 notes and rests a second)", reach_paging, CALLER, {}, {}),
    ("line chat", sysop_keys(["M-c"], b"breaking in for a chat:"), CALLER, {"TovaChat": "LINE"}, {}),
    ("split-screen chat", sysop_keys(["M-c"], b"Sam Sysop"), CALLER, {}, {}),
    ("EMSI chat: waiting for the caller's answer", reach_emsi_handshake, EMSI_CALLER, {}, {}),
    ("EMSI chat", reach_emsi_chat, EMSI_CALLER, {}, {}),
]
SYSOP_MODES = ("none", "tmux", "console")


def idle_at(build, reach, caller, extra_env, files, mode, kind="telnet", seconds=5):
    """Wake-ups and CPU milliseconds a second of the door waiting at one prompt."""
    with tempfile.TemporaryDirectory(prefix="velk-bench-") as root:
        system = System(build, root, caller=caller, extra_env=extra_env)
        for name, data in files.items():
            with open(os.path.join(root, name), "wb") as f:
                f.write(data)
        sysop = Sysop(mode, system)
        if kind == "telnet":
            port = free_port()
            pid = sysop.start("telnet-listen:127.0.0.1:%d" % port)
            c = Caller.telnet_to(port)
        else:
            c, name = pty_line()
            pid = sysop.start(name)
        try:
            assert c.wait_for(MENU), c.seen[-300:]
            c.settle(300)
            sysop.call_began()
            reach(c, sysop)
            c.settle(300)
            pre = lambda: switches(pid, ("nonvoluntary_ctxt_switches",))
            w0, p0, t0 = switches(pid), pre(), cpu_seconds(pid)
            time.sleep(seconds)
            w1, p1, t1 = switches(pid), pre(), cpu_seconds(pid)
            assert c.pump(0) is not None, "the call ended while measured"
        finally:
            ended = sysop.close(pid)
            c.close()
    return (w1 - w0) / seconds, (p1 - p0) / seconds, (t1 - t0) * 1000 / seconds, ended


def idle_listening(build, mode, seconds=5):
    """Wake-ups and CPU milliseconds a second of the door waiting for a
    telnet-listen caller who does not come."""
    with tempfile.TemporaryDirectory(prefix="velk-bench-") as root:
        sysop = Sysop(mode, System(build, root))
        pid = sysop.start("telnet-listen:127.0.0.1:%d" % free_port())
        try:
            time.sleep(1)
            pre = lambda: switches(pid, ("nonvoluntary_ctxt_switches",))
            w0, p0, t0 = switches(pid), pre(), cpu_seconds(pid)
            time.sleep(seconds)
            w1, p1, t1 = switches(pid), pre(), cpu_seconds(pid)
        finally:
            ended = sysop.close(pid)
    return (w1 - w0) / seconds, (p1 - p0) / seconds, (t1 - t0) * 1000 / seconds, ended


def figure_idle(build, seconds=5):
    print("waiting at a prompt: wake-ups a second (of them, the door preempted by whoever it"
          " woke) / CPU ms a second; SIGTERM not acted on within 10 s: NO-TERM")
    print("%-62s %s" % ("", "".join("%-22s" % ("sysop: " + m) for m in SYSOP_MODES)))
    rows = [(what, reach, caller, env, files, "telnet") for what, reach, caller, env, files in IDLE_PROMPTS]
    rows.insert(1, ("menu, pty caller", after_keys(b"", b""), CALLER, {}, {}, "pty"))
    for what, reach, caller, env, files, kind in rows:
        cells = []
        for mode in SYSOP_MODES:
            w, preempted, cpu, ended = idle_at(build, reach, caller, env, files, mode, kind, seconds)
            cells.append("%-21s" % ("%.1f (%.1f) / %.3f%s" % (w, preempted, cpu, "" if ended else " NO-TERM")))
        print("%-62s %s" % (what, " ".join(cells)))
    # Before its caller there is no call for a console to attach to.
    cells = []
    for mode in SYSOP_MODES[:2]:
        w, preempted, cpu, ended = idle_listening(build, mode, seconds)
        cells.append("%-21s" % ("%.1f (%.1f) / %.3f%s" % (w, preempted, cpu, "" if ended else " NO-TERM")))
    print("%-62s %s" % ("waiting for a telnet-listen caller who does not come", " ".join(cells)))


def figure_sysop_idle(build, seconds=5):
    """velk-sysop attached to a door idle at the menu: its wake-ups beside the
    door's, counted the same way over the same seconds."""
    with tempfile.TemporaryDirectory(prefix="velk-bench-") as root:
        system = System(build, root)
        sysop = Sysop("console", system)
        port = free_port()
        pid = sysop.start("telnet-listen:127.0.0.1:%d" % port)
        c = Caller.telnet_to(port)
        try:
            assert c.wait_for(MENU), c.seen[-300:]
            c.settle(300)
            sysop.call_began()
            c.settle(300)
            console = int(sysop.tmux(sysop.console, "display-message", "-p", "-t", "velk", "#{pane_pid}").stdout)
            before = [(switches(p), cpu_seconds(p)) for p in (pid, console)]
            time.sleep(seconds)
            after = [(switches(p), cpu_seconds(p)) for p in (pid, console)]
        finally:
            sysop.close(pid)
            c.close()
    (dw, dc), (sw, sc) = [((a[0] - b[0]) / seconds, (a[1] - b[1]) * 1000 / seconds) for a, b in zip(after, before)]
    fig("velk-sysop attached, the door idle at the menu: its wake-ups a second (CPU ms a second)",
        "%.1f (%.3f)" % (sw, sc), "", "the door's own: %.1f (%.3f)" % (dw, dc))


def figure_stall(build):
    with tempfile.TemporaryDirectory(prefix="velk-bench-") as root:
        system = System(build, root)
        port = free_port()
        door = system.start("telnet-listen:127.0.0.1:%d" % port)
        c = Caller.telnet_to(port, receive_buffer=4096)
        assert c.wait_for(MENU)
        c.settle(200)
        c.type(b"N")  # and then read nothing more
        time.sleep(1)
        t0, w0 = cpu_seconds(door.pid), switches(door.pid)
        time.sleep(2)
        fig("telnet caller who stopped reading mid-screen: door CPU over 2 s", "%.1f" % ((cpu_seconds(door.pid) - t0) * 1000),
            "ms", "%.1f wake-ups a second" % ((switches(door.pid) - w0) / 2))
        asked = time.time()
        door.send_signal(signal.SIGTERM)
        try:
            door.wait(90)
        except subprocess.TimeoutExpired:
            door.kill()
        fig("then SIGTERM: the door ended after", "%.3f" % (time.time() - asked), "s",
            "record back: %s" % system.record_back())
        c.close()


def door_memory(pid):
    """The door's own peak RSS (VmHWM) and proportional set size, in KB, from /proc while it runs."""
    hwm = pss = 0
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                hwm = int(line.split()[1])
    with open("/proc/%d/smaps_rollup" % pid) as f:
        for line in f:
            if line.startswith("Pss:"):
                pss = int(line.split()[1])
    return hwm, pss


def free_ports(n):
    """n different free loopback ports."""
    held = []
    for _ in range(n):
        s = socket.socket()
        s.bind(("127.0.0.1", 0))
        held.append(s)
    ports = [s.getsockname()[1] for s in held]
    for s in held:
        s.close()
    return ports


def all_listening(ports, seconds=60):
    """Waits until something listens on each of the loopback ports."""
    wanted = set(ports)
    end = time.time() + seconds
    while time.time() < end:
        listening = set()
        with open("/proc/net/tcp") as f:
            for line in f.readlines()[1:]:
                local, state = line.split()[1], line.split()[3]
                if state == "0A":
                    listening.add(int(local.split(":")[1], 16))
        if wanted <= listening:
            return
        time.sleep(0.05)
    raise RuntimeError("not every door listened")


def load_round(build, calls):
    """calls simultaneous telnet calls, each the info screen, a key and quit: wall, total CPU, each door's memory
    before its call ended, whether every record came back and every log line is whole."""
    roots = [tempfile.mkdtemp(prefix="velk-load-") for _ in range(calls)]
    doors = []
    try:
        systems = [System(build, r) for r in roots]
        ports = free_ports(calls)
        start = time.time()
        doors += [s.start("telnet-listen:127.0.0.1:%d" % p) for s, p in zip(systems, ports)]
        # A caller's own port could be one a door has yet to listen on.
        all_listening(ports)
        callers = [Caller.telnet_to(p) for p in ports]
        by_fd = {c.fd: i for i, c in enumerate(callers)}
        stage = [0] * calls
        usage, memory = {}, {}
        end = time.time() + 180
        while time.time() < end and len(usage) < calls:
            open_fds = [c.fd for i, c in enumerate(callers) if stage[i] != 4]
            ready = select.select(open_fds, [], [], 0.05)[0] if open_fds else []
            for fd in ready:
                i = by_fd[fd]
                c = callers[i]
                if c.pump(0) is None:
                    stage[i] = 4
                elif stage[i] in (0, 2) and c.wait_for(MENU, 0):
                    if stage[i] == 2:
                        memory[i] = door_memory(doors[i].pid)
                    c.type(b"N" if stage[i] == 0 else b"Q")
                    stage[i] += 1
                elif stage[i] == 1 and c.wait_for(b"(c) the Velk authors", 0):
                    c.type(b" ")
                    stage[i] = 2
            for d in doors:
                if d.pid not in usage:
                    pid, _, ru = os.wait4(d.pid, os.WNOHANG)
                    if pid:
                        usage[pid] = ru
        wall = time.time() - start
        for d in doors:
            if d.pid not in usage:
                d.kill()
                usage[d.pid] = os.wait4(d.pid, 0)[2]
            d.returncode = 0  # reaped here, not by Popen
        cpu = sum(ru.ru_utime + ru.ru_stime for ru in usage.values())
        for c in callers:
            c.close()
        return (wall, cpu, [memory[i] for i in sorted(memory)], all(s.record_back() for s in systems),
                all(s.log_whole() for s in systems))
    finally:
        # A round that failed leaves no door waiting for its caller.
        for d in doors:
            if d.returncode is None and d.poll() is None:
                d.kill()
                d.wait()
        for r in roots:
            shutil.rmtree(r, ignore_errors=True)


def socat_round(calls):
    """calls socat relays at once, each the info screen's file to a caller on loopback: wall and total CPU."""
    ports = free_ports(calls)
    start = time.time()
    relays = []
    try:
        relays += [subprocess.Popen(["socat", "-u", "OPEN:%s" % ART, "TCP-LISTEN:%d,bind=127.0.0.1,reuseaddr" % p])
                   for p in ports]
        all_listening(ports)
        callers = [Caller.telnet_to(p) for p in ports]
        by_fd = {c.fd: c for c in callers}
        left = set(by_fd)
        end = time.time() + 120
        while left and time.time() < end:
            for fd in select.select(list(left), [], [], 0.05)[0]:
                if by_fd[fd].pump(0) is None:
                    left.discard(fd)
        cpu = 0.0
        for r in relays:
            ru = os.wait4(r.pid, 0)[2]
            r.returncode = 0
            cpu += ru.ru_utime + ru.ru_stime
        wall = time.time() - start
        got = all(len(c.seen) == os.path.getsize(ART) for c in callers)
        for c in callers:
            c.close()
        return wall, cpu, got
    finally:
        for r in relays:
            if r.returncode is None and r.poll() is None:
                r.kill()
                r.wait()


def figure_load(build, calls=256, rounds=5):
    walls, cpus, ref_walls, ref_cpus, hwms, psss, records, logs, whole = [], [], [], [], [], [], [], [], []
    peak_hwm = 0
    for _ in range(rounds):
        wall, cpu, memory, back, logged = load_round(build, calls)
        walls.append(wall)
        cpus.append(cpu)
        records.append(back and len(memory) == calls)
        logs.append(logged)
        hwms.append(sorted(m[0] for m in memory)[len(memory) // 2] / 1024 if memory else 0)
        psss.append(sorted(m[1] for m in memory)[len(memory) // 2] / 1024 if memory else 0)
        peak_hwm = max([peak_hwm] + [m[0] for m in memory])
        ref_wall, ref_cpu, got = socat_round(calls)
        ref_walls.append(ref_wall)
        ref_cpus.append(ref_cpu)
        whole.append(got)
    fig("%d telnet calls at once, each the 117 KB screen and quit: wall" % calls, spread(walls, "%.2f"), "s",
        "%d socat relays of the screen to a caller: %s s" % (calls, spread(ref_walls, "%.2f")))
    fig("  total door CPU", spread(cpus, "%.2f"), "s", "the socat relays: %s s" % spread(ref_cpus, "%.2f"))
    fig("  each door's peak RSS (VmHWM before the call ends), median", spread(hwms, "%.2f"), "MB",
        "largest of all %d doors: %.2f MB" % (calls * rounds, peak_hwm / 1024))
    fig("  each door's Pss, median", spread(psss, "%.2f"), "MB")
    fig("  every record written back, every log line whole", "%s, %s" % (all(records), all(logs)), "",
        "every relay's caller got the whole file: %s" % all(whole))
    print("  (min/median/max of %d rounds)" % rounds)


def big_art(root, times=90):
    """About 10.5 MB of ANSI art: the test file, over and over."""
    path = os.path.join(root, "big.ans")
    with open(ART, "rb") as f:
        art = f.read()
    with open(path, "wb") as f:
        f.write(art * times)
    return path


def pty_screen(system, big_size):
    """The info screen to a pty caller that reads as fast as it can: bytes, seconds and door CPU seconds from the
    key to the last byte."""
    c, name = pty_line()
    door = system.start(name)
    assert c.wait_for(MENU), c.seen[-300:]
    c.settle(200)
    cpu0, start = cpu_seconds(door.pid), time.time()
    os.write(c.fd, b"N")
    got, last = 0, start
    end = start + 120
    while time.time() < end:
        if not select.select([c.fd], [], [], 0.5)[0]:
            if got >= big_size:
                break
            continue
        try:
            b = os.read(c.fd, 1 << 20)
        except OSError:
            break
        if not b:
            break
        got, last = got + len(b), time.time()
    cpu = cpu_seconds(door.pid) - cpu0
    c.seen = b""
    c.mark = 0
    c.type(b" ")
    c.wait_for(MENU)
    c.type(b"Q")
    door.wait(20)
    c.close()
    return got, last - start, cpu


def tmux_screen(big, root, i):
    """tmux taking the file from its pane's pty (cat into it): seconds, and the tmux server's CPU seconds."""
    stamps, go = os.path.join(root, "stamps"), os.path.join(root, "go")
    os.mkfifo(go)
    script = "read x < %s; s=$(date +%%s.%%N); cat %s; e=$(date +%%s.%%N); echo $s $e > %s.part; mv %s.part %s; " \
             "sleep 30" % (go, big, stamps, stamps, stamps)
    server = "velk-bench-%d-%d" % (os.getpid(), i)  # a server just killed may still hold its name
    env = {"PATH": "/usr/bin:/bin", "TERM": "xterm-256color", "LC_ALL": "C.UTF-8"}
    subprocess.run(["tmux", "-L", server, "-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25",
                    "sh", "-c", script], check=True, stdin=subprocess.DEVNULL, env=env)
    pid = int(subprocess.run(["tmux", "-L", server, "display-message", "-p", "#{pid}"], capture_output=True,
                             text=True, env=env).stdout)
    time.sleep(0.2)
    cpu0 = cpu_seconds(pid)
    with open(go, "w") as f:
        f.write("go\n")
    end = time.time() + 120
    while not os.path.exists(stamps) and time.time() < end:
        time.sleep(0.05)
    time.sleep(0.2)  # what was left in the pty's buffer
    cpu = cpu_seconds(pid) - cpu0
    subprocess.run(["tmux", "-L", server, "kill-server"], stderr=subprocess.DEVNULL)
    with open(stamps) as f:
        start, stop = (float(v) for v in f.read().split())
    os.unlink(stamps)
    os.unlink(go)
    return stop - start, cpu


def figure_pipeline(build, rounds=5):
    import json
    with open(ART, "rb") as f:
        art_size = len(f.read())
    pipe, tmux_cpu, tmux_wall, door_cpu, door_wall, cpu_ratio, wall_ratio, door_tmux_cpu = [], [], [], [], [], [], [], []
    with tempfile.TemporaryDirectory(prefix="velk-bench-") as root:
        big = big_art(root)
        size = os.path.getsize(big)
        for i in range(rounds):
            r = subprocess.run([os.path.join(build, "bench", "bench_term"), "--benchmark_format=json",
                                "--benchmark_filter=BM_AnsiScreenThroughPipeline"], capture_output=True, text=True,
                               check=True)
            b = json.loads(r.stdout)["benchmarks"][0]
            scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
            pipe.append(art_size / (b["cpu_time"] * scale) / 1e6)
            wall, cpu = tmux_screen(big, root, i)
            tmux_wall.append(size / wall / 1e6)
            tmux_cpu.append(size / cpu / 1e6)
            with tempfile.TemporaryDirectory(prefix="velk-bench-", dir=root) as call_root:
                got, took, cpu = pty_screen(System(build, call_root, big), size)
            door_wall.append(got / took / 1e6)
            door_cpu.append(got / cpu / 1e6)
            cpu_ratio.append(pipe[-1] / tmux_cpu[-1])
            door_tmux_cpu.append(door_cpu[-1] / tmux_cpu[-1])
            wall_ratio.append(door_wall[-1] / tmux_wall[-1])
    fig("output pipeline, 117 KB ANSI screen (bench_term), MB per CPU-second", spread(pipe), "MB/CPU-s",
        "tmux's server on the same bytes (10.8 MB through its pane's pty): %s MB/CPU-s; %sx"
        % (spread(tmux_cpu), spread(cpu_ratio)))
    fig("the whole door, 10.8 MB info screen to a pty caller, wall", spread(door_wall), "MB/s",
        "tmux taking the same bytes through its pane's pty: %s MB/s; %sx" % (spread(tmux_wall), spread(wall_ratio, "%.2f")))
    fig("  the same, MB per CPU-second of the door", spread(door_cpu), "MB/CPU-s",
        "tmux's server: %s MB/CPU-s; %sx" % (spread(tmux_cpu), spread(door_tmux_cpu)))
    print("  (min/median/max of %d rounds; each ratio is of one round's two figures)" % rounds)


def figure_bigfile(build):
    # The caller and the reference's reader are one small C++ program
    # (BUILD/bench/door_reader): a Python reader could not keep up.
    reader = os.path.join(build, "bench", "door_reader")
    with tempfile.TemporaryDirectory(prefix="velk-bench-") as root:
        big = big_art(root)
        size = os.path.getsize(big)
        system = System(build, root, big)
        port = free_port()
        door = system.start("telnet-listen:127.0.0.1:%d" % port)
        r = subprocess.run([reader, "call", str(port), MENU.decode(), "N", " ", "Q"], capture_output=True, text=True,
                           timeout=120)
        door.wait(20)
        assert r.returncode == 0, r.stderr
        got, took = (float(v) for v in r.stdout.split())
        # The same file, sent as it is by socat to the same reader.
        acceptor = subprocess.Popen([reader, "accept"], stdout=subprocess.PIPE, text=True)
        ref_port = int(acceptor.stdout.readline())
        sender = subprocess.Popen(["socat", "-u", "OPEN:%s" % big, "TCP:127.0.0.1:%d" % ref_port])
        ref_got, ref_took = (float(v) for v in acceptor.communicate(timeout=120)[0].split())
        sender.wait(10)
    fig("%.1f MB info screen to a telnet caller" % (size / 1e6), "%.1f" % (got / took / 1e6), "MB/s",
        "(%.3f s) socat to the same reader: %.1f MB/s (%.3f s)" % (took, ref_got / ref_took / 1e6, ref_took))


def screen_with_window(build, art, receive_buffer):
    """The art as info screen to a telnet caller with that receive buffer: bytes and seconds from the key to the last."""
    with tempfile.TemporaryDirectory(prefix="velk-bench-") as root:
        system = System(build, root, art)
        port = free_port()
        door = system.start("telnet-listen:127.0.0.1:%d" % port)
        c = Caller.telnet_to(port, receive_buffer=receive_buffer)
        assert c.wait_for(MENU)
        c.settle(200)
        n0, start = len(c.seen), time.time()
        c.type(b"N")
        last = start
        while c.pump(500):
            last = time.time()
        got = len(c.seen) - n0
        c.type(b" ")
        assert c.wait_for(MENU)
        c.type(b"Q")
        door.wait(20)
        c.close()
    return got, last - start


def figure_window(build):
    with tempfile.TemporaryDirectory(prefix="velk-bench-") as root:
        art = big_art(root, 8)
        size = os.path.getsize(art)
        got, took = screen_with_window(build, art, 16384)
        ref_got, ref_took = screen_with_window(build, art, 0)
    fig("%.0f KB info screen, telnet caller with a 16 KB window" % (size / 1000), "%.2f" % took, "s",
        "(%.0f KB/s) the same caller, default window: %.2f s (%.0f KB/s)" % (got / took / 1000, ref_took,
                                                                          ref_got / ref_took / 1000))


def echo_times(c, echo_of, keys=2000):
    """Microseconds from each key to its whole echo: a letter, then a backspace, in turn."""
    times = []
    for i in range(keys):
        k = b"a" if i % 2 == 0 else b"\b"
        mark = len(c.seen)
        t = time.perf_counter()
        c.type(k)
        while c.seen.find(echo_of(k), mark) < 0:
            assert c.pump(2000), "no echo"
        times.append((time.perf_counter() - t) * 1e6)
    times.sort()
    return times[len(times) // 2], times[len(times) * 99 // 100]


def figure_echo(build):
    with tempfile.TemporaryDirectory(prefix="velk-bench-") as root:
        system = System(build, root)
        port = free_port()
        door = system.start("telnet-listen:127.0.0.1:%d" % port)
        c = Caller.telnet_to(port)
        assert c.wait_for(MENU)
        c.settle(200)
        c.type(b"P")
        assert c.wait_for(b"SySop : ")
        c.settle(200)
        door_p50, door_p99 = echo_times(c, lambda k: b"\b \b" if k == b"\b" else k)
        door.send_signal(signal.SIGTERM)
        door.wait(10)
        c.close()
    port = free_port()
    echo = subprocess.Popen(["socat", "TCP-LISTEN:%d,bind=127.0.0.1,reuseaddr" % port, "PIPE"])
    c = Caller.telnet_to(port)
    ref_p50, ref_p99 = echo_times(c, lambda k: k)
    c.close()
    echo.wait(10)
    fig("echo at a line prompt, telnet, p50 / p99", "%.0f / %.0f" % (door_p50, door_p99), "us",
        "socat echo in the same run: %.0f / %.0f us (p99 %.2fx)" % (ref_p50, ref_p99, door_p99 / ref_p99))


AVATAR_ART = os.path.join(os.path.dirname(ART), "..", "avatar", "wild1.avt")
AVATAR_CALLER = CALLER + "Avatar = yes\n"


def big_copy(root, art, size=10.8e6):
    """The art over and over, to about size bytes."""
    with open(art, "rb") as f:
        one = f.read()
    path = os.path.join(root, "big" + os.path.splitext(art)[1])
    with open(path, "wb") as f:
        f.write(one * max(1, int(size / len(one))))
    return path


def door_screen(build, art, screen, caller):
    """The art as the info screen file `screen` to a telnet caller (BUILD/bench/door_reader): bytes and seconds from
    the key to the last byte, and the door's CPU seconds for the whole call."""
    reader = os.path.join(build, "bench", "door_reader")
    with tempfile.TemporaryDirectory(prefix="velk-bench-") as root:
        system = System(build, root, art, caller=caller, screen=screen)
        port = free_port()
        door = system.start("telnet-listen:127.0.0.1:%d" % port)
        r = subprocess.run([reader, "call", str(port), MENU.decode(), "N", " ", "Q"], capture_output=True, text=True,
                           timeout=120)
        end = time.time() + 20
        while True:
            pid, status, usage = os.wait4(door.pid, os.WNOHANG)
            if pid == door.pid or time.time() > end:
                break
            time.sleep(0.01)
        assert pid == door.pid, "the door did not end"
        door.returncode = os.waitstatus_to_exitcode(status)
        assert r.returncode == 0, r.stderr
        got, took = (float(v) for v in r.stdout.split())
    return got, took, usage.ru_utime + usage.ru_stime


def socat_to_reader(build, path):
    """socat sending the file to the same reader: bytes and seconds."""
    reader = os.path.join(build, "bench", "door_reader")
    acceptor = subprocess.Popen([reader, "accept"], stdout=subprocess.PIPE, text=True)
    port = int(acceptor.stdout.readline())
    sender = subprocess.Popen(["socat", "-u", "OPEN:%s" % path, "TCP:127.0.0.1:%d" % port])
    got, took = (float(v) for v in acceptor.communicate(timeout=120)[0].split())
    sender.wait(10)
    return got, took


def figure_throughput(build, rounds=5):
    """The whole door's sending rate beside socat's, per CPU-second, AVATAR beside ANSI, and the pipeline's AVATAR
    beside ANSI (bench_term): min / median / max over the rounds, each ratio from one round."""
    import json
    door, cpu, screen_cpu, ref, avt, avt_cpu, pipe_ansi, pipe_avt = [], [], [], [], [], [], [], []
    with tempfile.TemporaryDirectory(prefix="velk-bench-") as root:
        ansi_big, avt_big = big_copy(root, ART), big_copy(root, AVATAR_ART)
        ansi_mb, avt_mb = os.path.getsize(ansi_big) / 1e6, os.path.getsize(avt_big) / 1e6
        one_line = os.path.join(root, "one_line.ans")
        with open(one_line, "wb") as f:
            f.write(b"\x1b[1;36mA one-line screen.\r\n")
        for _ in range(rounds):
            got, took, secs = door_screen(build, ansi_big, "VELK_NFO.ANS", CALLER)
            door.append(got / took / 1e6)
            cpu.append(got / secs / 1e6)
            # The same call with a one-line screen: what the call costs
            # besides the screen (start-up, the dots, the menu, the end).
            secs_besides = door_screen(build, one_line, "VELK_NFO.ANS", CALLER)[2]
            screen_cpu.append(got / (secs - secs_besides) / 1e6)
            ref_got, ref_took = socat_to_reader(build, ansi_big)
            ref.append(ref_got / ref_took / 1e6)
            got, took, secs = door_screen(build, avt_big, "VELK_NFO.AVT", AVATAR_CALLER)
            avt.append(got / took / 1e6)
            avt_cpu.append(got / secs / 1e6)
            r = subprocess.run([os.path.join(build, "bench", "bench_term"), "--benchmark_format=json"],
                               capture_output=True, text=True, check=True)
            rates = {b["name"]: b["bytes_per_second"] / 1e6 for b in json.loads(r.stdout)["benchmarks"]}
            pipe_ansi.append(rates["BM_AnsiScreenThroughPipeline"])
            pipe_avt.append(rates["BM_AvatarScreenThroughPipeline"])
    n = "%d rounds, min / median / max" % rounds
    fig("%.1f MB ANSI info screen to a telnet caller (%s)" % (ansi_mb, n), spread(door),
        "MB/s", "socat to the same reader: %s MB/s; door / socat in each round: %s" %
        (spread(ref), spread([d / s for d, s in zip(door, ref)], "%.2f")))
    fig("the same, per CPU-second of the door (the whole call)", spread(cpu), "MB/s")
    fig("the same, per CPU-second of the screen (less a call with a one-line screen)", spread(screen_cpu), "MB/s")
    fig("%.1f MB AVATAR info screen to an AVATAR telnet caller" % avt_mb, spread(avt),
        "MB/s", "AVATAR / ANSI in each round: %s; per CPU-second %s MB/s (%s)" %
        (spread([a / d for a, d in zip(avt, door)], "%.2f"), spread(avt_cpu),
         spread([a / d for a, d in zip(avt_cpu, cpu)], "%.2f")))
    fig("output pipeline (bench_term), ANSI / AVATAR", "%s / %s" % (spread(pipe_ansi), spread(pipe_avt)), "MB/s",
        "AVATAR / ANSI in each round: %s" % spread([a / d for a, d in zip(pipe_avt, pipe_ansi)], "%.2f"))


def figure_kit(build, seconds=5):
    """The wall example, built on the kit's shared library of this build, idle
    at its question; the door itself idle at its menu in the same run."""
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    with tempfile.TemporaryDirectory(prefix="velk-bench-") as root:
        wall = os.path.join(root, "wall")
        subprocess.run(["c++", "-std=c++20", "-O2", "-I", os.path.join(source, "include"),
                        os.path.join(source, "examples", "wall.cpp"), "-o", wall, "-L", build, "-lvelkdoor",
                        "-Wl,-rpath," + build], check=True)
        system = System(build, os.path.join(root, "system"))
        for kind in ("telnet", "pty"):
            if kind == "telnet":
                port = free_port()
                line = "telnet-listen:127.0.0.1:%d" % port
            else:
                c, line = pty_line()
            with open(os.path.join(root, "wall.out"), "wb") as out:
                door = subprocess.Popen([wall, "--sysop-tty", "none"], cwd=system.bbs, env=system.env(line),
                                        stdin=subprocess.DEVNULL, stdout=out, stderr=out, start_new_session=True)
            if kind == "telnet":
                c = Caller.telnet_to(port)
            assert c.wait_for(b"Leave a line on the wall?"), c.seen[-300:]
            c.settle(300)
            w0, t0 = switches(door.pid), cpu_seconds(door.pid)
            time.sleep(seconds)
            w1, t1 = switches(door.pid), cpu_seconds(door.pid)
            door.send_signal(signal.SIGTERM)
            door.wait(10)
            c.close()
            w, _, cpu, _ = idle_at(build, after_keys(b"", b""), CALLER, {}, {}, "none", kind, seconds)
            fig("the wall example idle at its question, %s: wake-ups a second / CPU ms a second" % kind,
                "%.1f / %.3f" % ((w1 - w0) / seconds, (t1 - t0) * 1000 / seconds), "",
                "velk at its menu in the same run: %.1f / %.3f" % (w, cpu))


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    wanted = sys.argv[2:] or ["syscalls", "idle", "sysop_idle", "stall", "load", "pipeline", "bigfile", "throughput",
                              "window", "echo"]
    if not os.path.exists(ART):
        print("skip: %s is not there" % ART)
        return
    for w in wanted:
        globals()["figure_" + w](build)


if __name__ == "__main__":
    main()

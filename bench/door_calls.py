#!/usr/bin/env python3
"""Figures of the real door on loopback calls, each beside its reference.

    bench/door_calls.py BUILD [figure ...]

figures (default: all):
  syscalls  system calls per KB for the info screen showing a 117 KB ANSI
            file, telnet and pty callers, the pty's reading at four speeds
            (strace -f: every call from the key that asks for the screen to
            the key that ends it, over the bytes a call with the screen got
            more than one without it); reference: cat of the file into a pty
  idle      wake-ups and CPU a second at the menu (voluntary context switches
            and scheduler time from /proc), telnet and pty
  stall     a telnet caller who stops reading during that screen: the door's
            CPU over 2 s, then how long SIGTERM takes to end the call
  load      64 simultaneous telnet calls each showing the file and quitting:
            total CPU, summed peak RSS, every log line whole, every record back
  pipeline  the output pipeline (BUILD/bench/bench_term on that file) beside
            tmux taking the same bytes, 90 times over, from a pty
  bigfile   a 10.8 MB info screen (the test art, concatenated) to a telnet
            caller (BUILD/bench/door_reader, from the key to the last byte);
            reference: socat sending the file over loopback to that reader
  window    the 117 KB art 8 times (958 KB) as info screen to a telnet
            caller whose receive window is 16 KB (SO_RCVBUF before it
            connects), from the key to the last byte; reference: the same
            caller with the default window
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

ART = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "shared", "testdata", "ansi", "20fobmain.ans")
CALLER = ("UserName = Ena Tester\nLocation = Loopback\nBaud = 38400\nComPort = 1\nAnsi = yes\n"
          "TimeLeft = 30\nMultiLine = 1\n")
MENU = b" Your Choise ? "


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class System:
    """A stand-in BBS system with the door installed and the art as its info screen."""

    def __init__(self, build, root, art=ART):
        self.build, self.root = build, root
        self.bbs, self.door = os.path.join(root, "bbs"), os.path.join(root, "door")
        os.makedirs(self.door)
        src = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "samples")
        for f in os.listdir(src):
            shutil.copy(os.path.join(src, f), self.door)
        shutil.copy(art, os.path.join(self.door, "VELK_NFO.ANS"))
        shutil.copy(os.path.join(build, "velk"), self.door)
        with open(os.path.join(root, "caller.txt"), "w") as f:
            f.write(CALLER)
        subprocess.run([os.path.join(build, "tools", "velk-bbs"), "make", self.bbs, os.path.join(root, "caller.txt")],
                       check=True, stdout=subprocess.DEVNULL)
        self.made_with = self.show_record()

    def env(self, com1):
        return {"PATH": "/usr/bin:/bin", "TERM": "xterm-256color", "LANG": "C.UTF-8", "RA": self.bbs,
                "VELK_COM1": com1, "VELK_DRIVES": "C=%s,D=%s" % (self.root, self.bbs)}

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
            except OSError:
                s.close()
                time.sleep(0.02)
        raise RuntimeError("the door never listened")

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


def calls_between_keys(trace):
    """System calls from the door's read of the N that asks for the screen to its read of the key that ends it."""
    import re
    with open(trace) as f:
        lines = [l for l in f if re.match(r"\d+ +[a-z_0-9]+\(", l) or "resumed>" in l]
    start = next(i for i, l in enumerate(lines) if re.search(r'read\(\d+, "N"', l))
    end = next(i for i, l in enumerate(lines) if i > start and re.search(r'read\(\d+, " "', l))
    return end - start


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
        kb = (sizes[0] - sizes[1]) / 1024
        reader = "reads as fast as it can" if pause_ms == 0 else "pauses %d ms a read" % pause_ms
        fig("%s (%s): system calls per KB, %.0f KB screen" % (kind, reader, kb), "%.2f" % (calls / kb), "calls/KB",
            "(%d calls from its key to the next, file search and reads included)" % calls)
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


def switches(pid):
    n = 0
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if "ctxt_switches" in line:
                n += int(line.split()[1])
    return n


def figure_idle(build, seconds=5):
    for kind in ("telnet", "pty"):
        with tempfile.TemporaryDirectory(prefix="velk-bench-") as root:
            system = System(build, root)
            if kind == "telnet":
                port = free_port()
                door = system.start("telnet-listen:127.0.0.1:%d" % port)
                c = Caller.telnet_to(port)
            else:
                c, name = pty_line()
                door = system.start(name)
            assert c.wait_for(MENU)
            c.settle(300)
            w0, t0 = switches(door.pid), cpu_seconds(door.pid)
            time.sleep(seconds)
            w1, t1 = switches(door.pid), cpu_seconds(door.pid)
            fig("%s: idle at the menu, wake-ups a second" % kind, "%.1f" % ((w1 - w0) / seconds), "/s",
                "CPU %.3f ms/s" % ((t1 - t0) * 1000 / seconds))
            door.send_signal(signal.SIGTERM)
            door.wait(10)
            c.close()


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
        t0 = cpu_seconds(door.pid)
        time.sleep(2)
        fig("telnet caller who stopped reading mid-screen: door CPU over 2 s", "%.1f" % ((cpu_seconds(door.pid) - t0) * 1000),
            "ms")
        asked = time.time()
        door.send_signal(signal.SIGTERM)
        try:
            door.wait(90)
        except subprocess.TimeoutExpired:
            door.kill()
        fig("then SIGTERM: the door ended after", "%.3f" % (time.time() - asked), "s",
            "record back: %s" % system.record_back())
        c.close()


def figure_load(build, calls=64):
    roots = [tempfile.mkdtemp(prefix="velk-load-") for _ in range(calls)]
    try:
        systems = [System(build, r) for r in roots]
        ports = [free_port() for _ in systems]
        start = time.time()
        doors = [s.start("telnet-listen:127.0.0.1:%d" % p) for s, p in zip(systems, ports)]
        callers = [Caller.telnet_to(p) for p in ports]
        stage = [0] * calls
        usage = {}
        end = time.time() + 120
        while time.time() < end and len(usage) < calls:
            for i, c in enumerate(callers):
                if doors[i].pid not in usage:
                    pid, _, ru = os.wait4(doors[i].pid, os.WNOHANG)
                    if pid:
                        usage[pid] = ru
                if stage[i] == 4:
                    continue
                if c.pump(1) is None:
                    stage[i] = 4
                elif stage[i] in (0, 2) and c.wait_for(MENU, 0):
                    c.type(b"N" if stage[i] == 0 else b"Q")
                    stage[i] += 1
                elif stage[i] == 1 and c.wait_for(b"(c) the Velk authors", 0):
                    c.type(b" ")
                    stage[i] = 2
        wall = time.time() - start
        for d in doors:
            if d.pid not in usage:
                d.kill()
                usage[d.pid] = os.wait4(d.pid, 0)[2]
            d.returncode = 0  # reaped here, not by Popen
        cpu = sum(ru.ru_utime + ru.ru_stime for ru in usage.values())
        rss = sum(ru.ru_maxrss for ru in usage.values())
        fig("%d telnet calls, each the 117 KB screen and quit: wall" % calls, "%.2f" % wall, "s")
        fig("  total door CPU", "%.2f" % cpu, "s")
        fig("  summed peak RSS", "%.1f" % (rss / 1024), "MB")
        fig("  every record written back", all(s.record_back() for s in systems), "")
        fig("  every log line whole", all(s.log_whole() for s in systems), "")
        for c in callers:
            c.close()
    finally:
        for r in roots:
            shutil.rmtree(r, ignore_errors=True)


def big_art(root, times=90):
    """About 10.5 MB of ANSI art: the test file, over and over."""
    path = os.path.join(root, "big.ans")
    with open(ART, "rb") as f:
        art = f.read()
    with open(path, "wb") as f:
        f.write(art * times)
    return path


def figure_pipeline(build):
    import json
    r = subprocess.run([os.path.join(build, "bench", "bench_term"), "--benchmark_format=json"], capture_output=True,
                       text=True, check=True)
    ours = json.loads(r.stdout)["benchmarks"][0]["bytes_per_second"] / 1e6
    # tmux reads the same bytes from its pane's pty; cat's end is tmux having
    # taken all but the last pty buffer of them. Best of three.
    best = None
    with tempfile.TemporaryDirectory(prefix="velk-bench-") as root:
        big = big_art(root)
        stamps = os.path.join(root, "stamps")
        script = "s=$(date +%%s.%%N); cat %s; e=$(date +%%s.%%N); echo $s $e > %s.part; mv %s.part %s; sleep 30" % (
            big, stamps, stamps, stamps)
        for i in range(3):
            server = "velk-bench-%d-%d" % (os.getpid(), i)  # a server just killed may still hold its name
            subprocess.run(["tmux", "-L", server, "-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25",
                            "sh", "-c", script], check=True, stdin=subprocess.DEVNULL,
                           env={"PATH": "/usr/bin:/bin", "TERM": "xterm-256color", "LC_ALL": "C.UTF-8"})
            end = time.time() + 120
            while not os.path.exists(stamps) and time.time() < end:
                time.sleep(0.05)
            subprocess.run(["tmux", "-L", server, "kill-server"], stderr=subprocess.DEVNULL)
            with open(stamps) as f:
                start, stop = (float(v) for v in f.read().split())
            os.unlink(stamps)
            rate = os.path.getsize(big) / (stop - start) / 1e6
            best = rate if best is None else max(best, rate)
    fig("output pipeline, 117 KB ANSI screen (bench_term)", "%.1f" % ours, "MB/s",
        "tmux in the same run: %.1f MB/s (%.1fx)" % (best, ours / best))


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


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    wanted = sys.argv[2:] or ["syscalls", "idle", "stall", "load", "pipeline", "bigfile", "window", "echo"]
    if not os.path.exists(ART):
        print("skip: %s is not there" % ART)
        return
    for w in wanted:
        globals()["figure_" + w](build)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""velk-server's figures on loopback calls, each beside its reference.

    bench/server_calls.py BUILD [figure ...]

figures (default: all):
  rate      calls a second the server starts and ends: rlogin callers (the
            BBS's way, no login) of a door that quits at once (/bin/true),
            8 callers at a time, 400 calls; reference: socat starting the
            same program for each connection (fork, EXEC) the same way
  many      256 rlogin callers at once: 255 (a server's most nodes) each
            in a door that waits for its caller (/bin/cat), the 256th told
            the server is busy; the server's total CPU (its own process and
            the call processes, /proc/PID/schedstat) and memory (their summed
            PSS, /proc/PID/smaps_rollup), the doors' apart
  first     connect to the door's first byte (a door that writes one line,
            /bin/echo), median and p90 of 50: an rlogin caller, a telnet
            caller who logs in (typing each answer as its prompt arrives,
            yescrypt's check included); reference: socat starting the same
            door, the same caller

The callers answer the cursor-position probe at once, as a terminal does.
Every call is on 127.0.0.1, every wait is bounded.
"""
import os
import shutil
import socket
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import threading
import time

PROBE_ANSWER = b"\x1b[1;2R\x1b[25;80R"


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def connect(port, tries=200):
    for _ in range(tries):
        try:
            return socket.create_connection(("127.0.0.1", port), timeout=20)
        except OSError:
            time.sleep(0.01)
    raise RuntimeError("nobody listens on %d" % port)


class Server:
    def __init__(self, build, doors, settings=""):
        self.tmp = tempfile.mkdtemp(prefix="velk-srv-bench-")
        os.chmod(self.tmp, 0o755)
        self.telnet, self.rlogin = free_port(), free_port()
        conf = os.path.join(self.tmp, "server.conf")
        with open(conf, "w") as f:
            f.write("listen-telnet = 127.0.0.1:%d\nlisten-rlogin = 127.0.0.1:%d\n" % (self.telnet, self.rlogin))
            f.write("database = %s/users.db\nnode-root = %s/nodes\nconsole-dir = %s/sysop\n" % ((self.tmp,) * 3))
            f.write("nodes = 255\nper-address = 1000\nhangup-grace = 1\n")
            if os.geteuid() == 0:
                f.write("door-user = nobody\n")
            f.write(settings + "\n" + doors)
        self.log = open(os.path.join(self.tmp, "server.log"), "w")
        self.proc = subprocess.Popen([os.path.join(build, "server", "velk-server"), "-c", conf],
                                     stdout=self.log, stderr=self.log, stdin=subprocess.DEVNULL)
        end = time.time() + 10
        while "ready:" not in open(self.log.name).read():
            if time.time() > end:
                raise RuntimeError("velk-server did not start: " + open(self.log.name).read())
            time.sleep(0.02)

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=30)
        shutil.rmtree(self.tmp, ignore_errors=True)


def read_until(s, marker, limit=20.0):
    got = b""
    end = time.time() + limit
    while marker not in got:
        if time.time() > end:
            raise RuntimeError("waited for %r, got %r" % (marker, got[-200:]))
        d = s.recv(65536)
        if not d:
            return got, False
        got += d
    return got, True


def rlogin_call(port, user, door, until_first_byte=False):
    """One rlogin call; the seconds to the door's first byte when asked."""
    t0 = time.perf_counter()
    s = connect(port)
    s.sendall(b"\0bench\0" + user.encode() + b"\0xtrn=" + door.encode() + b"/38400\0")
    got, _ = read_until(s, b"\x1b[6n")
    s.sendall(PROBE_ANSWER)
    first = None
    while True:
        d = s.recv(65536)
        if not d:
            break
        got += d
        if until_first_byte and b"door-says" in got and first is None:
            first = time.perf_counter() - t0
    s.close()
    return first


def socat_server(cmd):
    port = free_port()
    p = subprocess.Popen(["socat", "TCP-LISTEN:%d,bind=127.0.0.1,reuseaddr,fork" % port, "EXEC:" + cmd],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    connect(port).close()
    return p, port


def socat_call(port, until_first_byte=False):
    t0 = time.perf_counter()
    s = connect(port)
    got, first = b"", None
    while True:
        d = s.recv(65536)
        if not d:
            break
        got += d
        if until_first_byte and b"door-says" in got and first is None:
            first = time.perf_counter() - t0
    s.close()
    return first


def run_parallel(calls, width, one):
    lock = threading.Lock()
    left = [calls]

    def worker():
        while True:
            with lock:
                if left[0] == 0:
                    return
                left[0] -= 1
            one()

    t0 = time.perf_counter()
    threads = [threading.Thread(target=worker) for _ in range(width)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return calls / (time.perf_counter() - t0)


def figure_rate(build):
    calls, width = 400, 8
    srv = Server(build, "[door true]\ncommand = /bin/true\nlink = stdio\n")
    try:
        rate = run_parallel(calls, width, lambda: rlogin_call(srv.rlogin, "[B]Bench Caller", "true"))
        db = sqlite3.connect(os.path.join(srv.tmp, "users.db"))
        end = time.time() + 20
        while db.execute("SELECT COUNT(*) FROM calls WHERE ending = 'door ended'").fetchone()[0] < calls:
            if time.time() > end:
                break
            time.sleep(0.05)
        kept = db.execute("SELECT COUNT(*) FROM calls WHERE ending = 'door ended'").fetchone()[0]
        times = db.execute("SELECT times_called FROM users").fetchone()[0]
    finally:
        srv.stop()
    p, port = socat_server("/bin/true")
    try:
        ref = run_parallel(calls, width, lambda: socat_call(port))
    finally:
        p.terminate()
        p.wait()
    print("rate: velk-server %.0f calls/s (%d calls, %d at a time; %d call records, times_called %d)"
          % (rate, calls, width, kept, times))
    print("rate: socat fork+EXEC of the same door %.0f calls/s" % ref)


def tree(pid):
    """The pids under pid (not pid itself)."""
    children = {}
    for d in os.listdir("/proc"):
        if d.isdigit():
            try:
                with open("/proc/%s/stat" % d) as f:
                    parts = f.read().rsplit(")", 1)[1].split()
                children.setdefault(int(parts[1]), []).append(int(d))
            except OSError:
                pass
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        for c in children.get(p, []):
            out.append(c)
            todo.append(c)
    return out


def cpu_and_pss(pid):
    try:
        # Nanoseconds on a CPU: the tick counts of /proc/PID/stat round a
        # short-lived process's few milliseconds to nothing.
        with open("/proc/%d/schedstat" % pid) as f:
            cpu = int(f.read().split()[0]) / 1e9
        pss = 0
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Pss:"):
                    pss = int(line.split()[1])
        with open("/proc/%d/comm" % pid) as f:
            comm = f.read().strip()
        return cpu, pss, comm
    except OSError:
        return 0.0, 0, "?"


def figure_many(build):
    n = 255  # the most nodes a server has
    srv = Server(build, "[door cat]\ncommand = /bin/cat\nlink = stdio\n")
    socks = []
    try:
        t0 = time.perf_counter()
        for i in range(n + 1):
            s = connect(srv.rlogin)
            s.sendall(b"\0bench\0[B]Caller %d\0xtrn=cat/38400\0" % i)
            socks.append(s)
        busy, live = 0, []
        for s in socks:
            got, ok = read_until(s, b"\x1b[6n", 30)
            if ok:
                s.sendall(PROBE_ANSWER)
                live.append(s)
            elif b"The server is busy" in got:
                busy += 1
        db = sqlite3.connect(os.path.join(srv.tmp, "users.db"))
        end = time.time() + 60
        while db.execute("SELECT COUNT(*) FROM calls WHERE ending = 'running'").fetchone()[0] < n:
            if time.time() > end:
                raise RuntimeError("not every caller reached the door")
            time.sleep(0.05)
        up = time.perf_counter() - t0
        # Each caller types a line and gets it back from its door.
        for s in live:
            s.sendall(b"ping\r")
        for s in live:
            read_until(s, b"ping")
        time.sleep(0.5)
        server_cpu, server_pss, _ = cpu_and_pss(srv.proc.pid)
        calls_cpu = calls_pss = doors_cpu = doors_pss = 0
        ncalls = ndoors = 0
        for p in tree(srv.proc.pid):
            cpu, pss, comm = cpu_and_pss(p)
            if comm == "velk-server":
                calls_cpu, calls_pss, ncalls = calls_cpu + cpu, calls_pss + pss, ncalls + 1
            else:
                doors_cpu, doors_pss, ndoors = doors_cpu + cpu, doors_pss + pss, ndoors + 1
        print("many: %d callers: %d in their doors after %.2f s, %d told the server is busy"
              % (n + 1, len(live), up, busy))
        print("many: server %.2f s CPU, %d KB PSS; %d call processes %.2f s CPU, %d KB PSS (%.0f KB each)"
              % (server_cpu, server_pss, ncalls, calls_cpu, calls_pss, calls_pss / max(ncalls, 1)))
        print("many: reference, the %d doors (/bin/cat): %.2f s CPU, %d KB PSS (%.0f KB each)"
              % (ndoors, doors_cpu, doors_pss, doors_pss / max(ndoors, 1)))
    finally:
        for s in socks:
            s.close()
        srv.stop()


def telnet_first_byte(port):
    t0 = time.perf_counter()
    s = connect(port)
    s.sendall(b"\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0\xff\xfc\x18")
    read_until(s, b"\x1b[6n")
    s.sendall(PROBE_ANSWER)
    read_until(s, b"Name (NEW to register): ")
    s.sendall(b"Bench Caller\r")
    read_until(s, b"Password: ")
    s.sendall(b"benchpass\r")
    read_until(s, b"door-says")
    first = time.perf_counter() - t0
    s.close()
    return first


def register(port):
    s = connect(port)
    s.sendall(b"\xff\xfc\x1f\xff\xfc\x18")
    read_until(s, b"\x1b[6n")
    s.sendall(PROBE_ANSWER)
    for prompt, answer in ((b"register): ", b"new"), (b"Name: ", b"Bench Caller"), (b"characters): ", b"benchpass"),
                           (b"again: ", b"benchpass"), (b"from? ", b"Loopback")):
        read_until(s, prompt)
        s.sendall(answer + b"\r")
    read_until(s, b"door-says")
    s.close()


def figure_first(build):
    rounds = 50
    srv = Server(build, "[door echo]\ncommand = /bin/echo door-says\nlink = stdio\n")
    try:
        register(srv.telnet)
        rl = [rlogin_call(srv.rlogin, "[B]Bench Caller", "echo", True) for _ in range(rounds)]
        tn = [telnet_first_byte(srv.telnet) for _ in range(rounds)]
    finally:
        srv.stop()
    p, port = socat_server("/bin/echo door-says")
    try:
        ref = [socat_call(port, True) for _ in range(rounds)]
    finally:
        p.terminate()
        p.wait()

    def show(name, xs):
        xs = sorted(xs)
        print("first: %-44s median %6.1f ms, p90 %6.1f ms" % (name, statistics.median(xs) * 1000, xs[int(len(xs) * 0.9)] * 1000))

    show("velk-server, rlogin caller", rl)
    show("velk-server, telnet caller logging in", tn)
    show("socat fork+EXEC, the same door", ref)


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    build = sys.argv[1]
    figures = sys.argv[2:] or ["rate", "many", "first"]
    for f in figures:
        {"rate": figure_rate, "many": figure_many, "first": figure_first}[f](build)
    return 0


if __name__ == "__main__":
    sys.exit(main())

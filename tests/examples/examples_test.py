#!/usr/bin/python3
"""The kit as a door author gets it: installed into a temporary prefix, every
example door built out of the source tree once with find_package(Velk) and
once with pkg-config, then called on the stand-in BBS over telnet and on a
pty, the caller's screen rendered by pyte (tests/support/pyte_screen.py).

    examples_test.py BUILD SOURCE [sanitize|plain]

With sanitize (a build with VELK_SANITIZE) the doors are built with
AddressSanitizer and UndefinedBehaviorSanitizer as the kit was.

Every line is on 127.0.0.1 or a pty, every wait is bounded.
"""
import os
import pty
import re
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

BUILD, SOURCE = (os.path.abspath(p) for p in sys.argv[1:3])
SANITIZE = ["-fsanitize=address,undefined", "-fno-omit-frame-pointer"] if sys.argv[3:4] == ["sanitize"] else []
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
import pyte  # noqa: E402  (the emulator the screens are rendered with)
import pyte_screen  # noqa: E402

VELK_BBS = os.path.join(BUILD, "tools", "velk-bbs")


def run(*args, **kw):
    r = subprocess.run(list(args), capture_output=True, text=True, timeout=300, **kw)
    if r.returncode != 0:
        raise AssertionError("%s failed:\n%s%s" % (" ".join(args), r.stdout, r.stderr))
    return r.stdout


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def without_telnet(data):
    """The caller's bytes with the telnet commands taken out, 255 undoubled."""
    out, i = bytearray(), 0
    while i < len(data):
        b = data[i]
        if b != 255:
            out.append(b)
            i += 1
        elif i + 1 < len(data) and data[i + 1] == 255:
            out.append(255)
            i += 2
        elif i + 1 < len(data) and data[i + 1] == 250:
            end = data.find(b"\xff\xf0", i)
            i = len(data) if end < 0 else end + 2
        elif i + 1 < len(data) and 251 <= data[i + 1] <= 254:
            i += 3
        else:
            i += 2
    return bytes(out)


def screen_text(data, avatar):
    """The 25 rows the caller's terminal shows after data."""
    screen = pyte_screen.Screen(pc_wrap=True)
    stream = pyte.Stream(screen)
    if avatar:
        pyte_screen.Avatar(screen, stream, lambda b: b.decode("cp437"), pyte_screen.AVATAR0_PLUS,
                           strict=False).feed(data)
    else:
        stream.feed(pyte_screen.decode(data))
    return "\n".join(row.rstrip() for row in screen.display)


class Caller:
    """The caller's end of a door's line: a telnet socket the door listens
    for, or the master of a pty whose slave is the door's line."""

    def __init__(self, kind):
        self.kind, self.got, self.mark = kind, b"", 0
        if kind == "pty":
            self.fd, self.slave = pty.openpty()
            self.line = os.ttyname(self.slave)
        else:
            self.port = free_port()
            self.line = "telnet-listen:127.0.0.1:%d" % self.port
            self.fd = self.slave = None

    def connect(self):
        if self.kind == "pty":
            return
        end = time.time() + 20
        while time.time() < end:
            s = socket.socket()
            try:
                s.connect(("127.0.0.1", self.port))
                self.fd = s.detach()
                return
            except OSError:
                s.close()
                time.sleep(0.05)
        raise AssertionError("the door never listened on %d" % self.port)

    def pump(self, ms):
        if not select.select([self.fd], [], [], ms / 1000)[0]:
            return False
        try:
            b = os.read(self.fd, 65536)
        except OSError:
            b = b""
        if not b:
            return None
        self.got += b
        return True

    def caller_bytes(self):
        return without_telnet(self.got) if self.kind == "telnet" else self.got

    def wait_for(self, text, seconds=30):
        """Waits until the caller got text after what was waited for last."""
        end = time.time() + seconds
        while True:
            at = self.caller_bytes().find(text, self.mark)
            if at >= 0:
                self.mark = at + len(text)
                return
            if time.time() >= end or self.pump(50) is None:
                raise AssertionError("never got %r; the last bytes: %r" % (text, self.caller_bytes()[-400:]))

    def type(self, keys):
        os.write(self.fd, keys)

    def wait_gone(self, door, seconds=30):
        end = time.time() + seconds
        while door.poll() is None and time.time() < end:
            self.pump(20)
        os.close(self.fd)
        if self.slave is not None:
            os.close(self.slave)
        return door.wait(5)


class Kit(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="velk-kit-")
        # Short: the BBS's paths must fit its 60-character fields.
        prefix = os.path.join(cls.tmp, "prefix")
        run("cmake", "--install", BUILD, "--prefix", prefix)
        cls.doors = {"cmake": os.path.join(cls.tmp, "cmake"), "pkg-config": os.path.join(cls.tmp, "pkg")}
        sanitize_flags = " ".join(SANITIZE)
        run("cmake", "-S", os.path.join(SOURCE, "examples"), "-B", cls.doors["cmake"],
            "-DCMAKE_PREFIX_PATH=" + prefix, "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DCMAKE_C_FLAGS=" + sanitize_flags,
            "-DCMAKE_CXX_FLAGS=" + sanitize_flags, "-DCMAKE_EXE_LINKER_FLAGS=" + sanitize_flags)
        run("cmake", "--build", cls.doors["cmake"])
        os.makedirs(cls.doors["pkg-config"])
        pkg_env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(prefix, "lib", "pkgconfig"))
        if SANITIZE:
            pkg_env["CFLAGS"] = pkg_env["CXXFLAGS"] = " ".join(["-O1", "-Wall", "-Wextra", "-Werror"] + SANITIZE)
        run("make", "-s", "-f", os.path.join(SOURCE, "examples", "Makefile"), cwd=cls.doors["pkg-config"], env=pkg_env)
        # The C calls' checks, as strict C against the installed header.
        flags = run("pkg-config", "--cflags", "--libs", "velk-door", env=pkg_env).split()
        libdir = run("pkg-config", "--variable=libdir", "velk-door", env=pkg_env).strip()
        run("cc", "-std=c99", "-pedantic", "-Wall", "-Wextra", "-Werror", *SANITIZE, "-o",
            os.path.join(cls.doors["pkg-config"], "c_api_door"), os.path.join(SOURCE, "tests", "examples", "c_api_door.c"),
            *flags, "-Wl,-rpath," + libdir)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def setUp(self):
        """A multi-line system, its callers' drop files in a folder a node."""
        self.bbs = os.path.join(self.tmp, "bbs")
        shutil.rmtree(self.bbs, ignore_errors=True)
        self.make_node(1, "Ena Tester", "Ansi = yes\n", system=True)

    def make_node(self, node, name, terminal, system=False):
        made = self.bbs if system else os.path.join(self.tmp, "made%d" % node)
        shutil.rmtree(made, ignore_errors=True)
        description = os.path.join(self.tmp, "caller%d.txt" % node)
        with open(description, "w") as f:
            f.write("UserName = %s\nLocation = Loopback\nBaud = 38400\nComPort = 1\nTimeLeft = 30\n"
                    "MultiLine = 1\nNode = %d\nScreenLength = 24\nWriteTime = xx:xx\n%s" % (name, node, terminal))
        run(VELK_BBS, "make", made, description)
        folder = os.path.join(self.bbs, "node%d" % node)
        os.makedirs(folder, exist_ok=True)
        for f in ("EXITINFO.BBS", "DORINFO1.DEF"):
            shutil.copy(os.path.join(made, f), folder)
        return folder

    def record(self, node):
        return run(VELK_BBS, "show", os.path.join(self.bbs, "node%d" % node, "EXITINFO.BBS"))

    def start(self, build, door, node, caller, *own):
        env = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "RA": self.bbs, "VELK_COM1": caller.line}
        with open(os.path.join(self.tmp, "%s-node%d.err" % (door, node)), "wb") as out:
                return subprocess.Popen([os.path.join(self.doors[build], door), "--node", str(node), "--sysop-tty",
                                     "none", *own, os.path.join(self.bbs, "node%d" % node) + "/"],
                                    cwd=self.bbs, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                                    start_new_session=True)

    def call(self, build, door, node, kind):
        """A door started for the caller on node, and the caller's end."""
        caller = Caller(kind)
        process = self.start(build, door, node, caller)
        caller.connect()
        return process, caller

    def ended_with_record_back(self, process, caller, node):
        """The door ended by itself and wrote the caller's record back: the
        stand-in BBS left no time in it, the door its own."""
        self.assertEqual(caller.wait_gone(process), 0)
        self.assertRegex(self.record(node), r"\nWriteTime = \d\d:\d\d\n")

    def test_wall_keeps_the_lines_of_two_callers_on_two_nodes_at_once(self):
        self.make_node(2, "Ford Prefect", "Avatar = yes\n")
        one, first = self.call("cmake", "wall", 1, "telnet")
        two, second = self.call("pkg-config", "wall", 2, "pty")
        # Both doors are in the call at once, at the same question.
        for c in (first, second):
            c.wait_for(b"Leave a line on the wall?")
        first.type(b"Y")
        first.wait_for(b"> ")
        first.type(b"Towel day on node one\r")
        first.wait_for(b"Press Enter to go on")
        second.type(b"y")
        second.wait_for(b"> ")
        second.type(b"Don't panic, node two\r")
        second.wait_for(b"Press Enter to go on")
        wall = screen_text(second.caller_bytes(), avatar=True)
        self.assertIn("Ena Tester : Towel day on node one", wall)
        self.assertIn("Ford Prefect : Don't panic, node two", wall)
        self.assertLess(wall.index("Towel day"), wall.index("Don't panic"))
        first.type(b"\r")
        second.type(b"\r")
        self.ended_with_record_back(one, first, 1)
        self.ended_with_record_back(two, second, 2)

        # A plain caller later finds both lines, the newest last.
        self.make_node(1, "Arthur Dent", "Ansi = no\n")
        three, third = self.call("pkg-config", "wall", 1, "pty")
        third.wait_for(b"Leave a line on the wall?")
        plain = third.caller_bytes()
        self.assertNotIn(b"\x1b[", plain)
        wall = screen_text(plain, avatar=False)
        self.assertIn("Ena Tester : Towel day on node one", wall)
        self.assertIn("Ford Prefect : Don't panic, node two", wall)
        third.type(b"n")
        third.wait_for(b"Press Enter to go on")
        third.type(b"\r")
        self.ended_with_record_back(three, third, 1)

    def play_guess(self, caller):
        """Finds the number by halving the range: seven guesses always do."""
        low, high = 1, 100
        for _ in range(7):
            caller.wait_for(b"Guess ")
            caller.wait_for(b": ")
            guess = (low + high) // 2
            caller.type(b"%d\r" % guess)
            caller.pump(0)
            end = time.time() + 30
            while time.time() < end:
                tail = caller.caller_bytes()[caller.mark:]
                m = re.search(rb"Higher|Lower|Right, in (\d)", tail)
                if m:
                    break
                caller.pump(50)
            self.assertTrue(m, caller.caller_bytes()[-300:])
            caller.mark += m.end()
            if m.group(0).startswith(b"Right"):
                return int(m.group(1))
            low, high = (guess + 1, high) if m.group(0) == b"Higher" else (low, guess - 1)
        self.fail("seven guesses did not find it")

    def test_guess_keeps_its_high_scores_from_call_to_call(self):
        scores = []
        for build, kind, name in (("pkg-config", "telnet", "Ena Tester"), ("cmake", "pty", "Zaphod")):
            self.make_node(1, name, "Ansi = yes\n")
            process, caller = self.call(build, "guess", 1, kind)
            # Only digits are taken at the guess prompt.
            caller.wait_for(b"I am thinking of a number")
            caller.type(b"x")
            scores.append((self.play_guess(caller), name))
            caller.wait_for(b"Another game?")
            shown = screen_text(caller.caller_bytes(), avatar=False)
            self.assertIn("The best guessers", shown)
            for tries, who in scores:
                self.assertRegex(shown, r"%s\s+%d guesses" % (re.escape(who), tries))
            caller.type(b"n")
            self.ended_with_record_back(process, caller, 1)
        with open(os.path.join(self.bbs, "GUESS.SCO")) as f:
            kept = f.read().splitlines()
        self.assertEqual(sorted(kept), sorted("%d %s" % s for s in scores))

    def test_bulletins_pause_at_each_screenful_and_stop_when_asked(self):
        process, caller = self.call("cmake", "bulletins", 1, "telnet")
        caller.wait_for(b"Which one? ")
        menu = screen_text(caller.caller_bytes(), avatar=False)
        self.assertIn("[1] News from the sysop", menu)
        self.assertIn("[2] The rules of this board", menu)
        caller.type(b"2")
        caller.wait_for(b"Continue?")
        first_page = screen_text(caller.caller_bytes(), avatar=False)
        self.assertIn("The rules of this board", first_page)
        self.assertNotIn("That is all of the rules.", first_page)
        caller.type(b"Y")
        caller.wait_for(b"Continue?")
        caller.type(b"N")
        caller.wait_for(b"Stopped.")
        caller.wait_for(b"Press Enter to go on")
        self.assertNotIn(b"That is all of the rules.", caller.caller_bytes())
        caller.type(b"\r")
        caller.wait_for(b"Which one? ")
        caller.type(b"Q")
        self.ended_with_record_back(process, caller, 1)

        # A short bulletin shows whole, in ANSI, on a pty.
        process, caller = self.call("pkg-config", "bulletins", 1, "pty")
        caller.wait_for(b"Which one? ")
        caller.type(b"1")
        caller.wait_for(b"Press Enter to go on")
        shown = screen_text(caller.caller_bytes(), avatar=False)
        self.assertIn("The new disk is in.", shown)
        self.assertNotIn(b"Continue?", caller.caller_bytes())
        caller.type(b"\r")
        caller.wait_for(b"Which one? ")
        caller.type(b"q")
        self.ended_with_record_back(process, caller, 1)


    def test_c_calls_say_each_mistake_and_the_end_of_the_call(self):
        caller = Caller("pty")
        process = self.start("pkg-config", "c_api_door", 1, caller, "--rounds", "3")
        caller.wait_for(b"Checks done; hang up now.")
        os.close(caller.fd)
        os.close(caller.slave)
        self.assertEqual(process.wait(30), 0)
        with open(os.path.join(self.tmp, "c_api_door-node1.err")) as f:
            said = f.read()
        self.assertRegex(said, r"(?m)^0 checks failed$")
        self.assertRegex(self.record(1), r"\nWriteTime = \d\d:\d\d\n")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[4:], verbosity=2)

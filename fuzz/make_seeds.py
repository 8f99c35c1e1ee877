#!/usr/bin/python3
"""Seed inputs for the fuzz targets, from real files.

  make_seeds.py SYSTEM_DIR SAMPLES_DIR CORPUS_DIR

SYSTEM_DIR is a system directory written by `velk-bbs make`, SAMPLES_DIR the
door's samples/. Each target gets a few inputs laid out as it reads them
(flag bytes, then files each behind a two-byte length, the last file taking
the rest), in CORPUS_DIR/<target>/. Then, for example:

  fuzz_dropfiles -max_total_time=300 CORPUS_DIR/dropfiles
"""
import os
import struct
import sys


def read(path):
    with open(path, "rb") as f:
        return f.read()


def piece(data):
    return struct.pack("<H", len(data)) + data


def main():
    system, samples, corpus = sys.argv[1:4]
    exitinfo = read(os.path.join(system, "EXITINFO.BBS"))
    dorinfo = read(os.path.join(system, "DORINFO1.DEF"))
    useron = read(os.path.join(system, "USERON.BBS"))
    config = read(os.path.join(system, "CONFIG.RA"))
    limits = read(os.path.join(system, "LIMITS.CTL"))
    table = read(os.path.join(system, "LANGUAGE.RA"))
    ral = read(os.path.join(system, "ENGLISH.RAL"))
    door32 = b"\r\n".join([b"2", b"7", b"115200", b"A BBS 1.0", b"14", b"Ford Prefect", b"Ix", b"80", b"50", b"1", b"3"]) + b"\r\n"
    doorsys = b"\r\n".join([b"COM2:", b"19200", b"8", b"4", b"19200", b"Y", b"N", b"Y", b"Y", b"Arthur Dent",
                            b"Cottington", b"555 0100", b"555 0199", b"towel42", b"90", b"123", b"03/14/88", b"7560",
                            b"45", b"GR", b"22", b"N", b"1,2,3", b"3", b"01/01/99", b"12", b"Z", b"17", b"33",
                            b"100", b"999999", b"10/22/1975", b"/bbs/main", b"/bbs/gen", b"Zaphod", b"Earthman",
                            b"02:30", b"Y", b"N", b"Y", b"7", b"0", b"12/01/26", b"13:00", b"21:15", b"50", b"2",
                            b"4321", b"65", b"Knows where his towel is", b"9", b"77"]) + b"\r\n"

    def drop_set(present, how, files):
        return bytes([present, how]) + b"".join(piece(f) for f in files)

    def message(kind, payload):
        return kind + struct.pack(">I", len(payload)) + payload

    seeds = {
        # all three files; with CONFIG.RA read; a caller from DORINFO alone
        "dropfiles": [bytes([f]) + piece(exitinfo) + piece(dorinfo) + useron for f in (0x07, 0x0F, 0x16)],
        # level 100 at 2400 bps, 10 minutes used; LIMITS.CTL from our directory
        "sysconfig": [bytes([0x03]) + struct.pack("<HHH", 100, 2400, 10) + piece(config) + limits],
        "language": [bytes([0x01, n]) + piece(table) + ral for n in (1, 2)],
        "ctl": [read(os.path.join(samples, "VELK.CTL"))],
        "telnet": [b"\x07abc\r\n\xff\xfb\x01\xff\xfd\x03\xff\xfa\x18\x00xterm\xff\xf0\r\x00\xff\xff"],
        # two seconds of paging over the sample tune
        "tune": [b"\x02" + read(os.path.join(samples, "PAGE.RA"))],
        # the door's screens for each emulation (flags: ANSI, AVATAR, status
        # line), then display codes, control codes and an AVATAR repeat of ^A
        "term": [bytes([f]) + read(os.path.join(samples, name))
                 for f, name in ((0x09, "VELK_MNU.ANS"), (0x0B, "VELK_NFO.AVT"), (0x04, "log_velk.ASC"))]
        + [b"\x01`f14:`b4:`c:centre`g10,5:`d65,5:`a112:x`x-1:``\x06A\x19\x01\x03\x16\x01\x0f"],
        # the search among them (which are there, in which case, a name on
        # the command line), each file in its place
        "drop_search": [drop_set(p, h, (exitinfo, door32, doorsys, dorinfo))
                        for p, h in ((0x02, 0), (0x24, 0), (0x08, 1), (0x0F, 0), (0x06, 0x02), (0x04, 0x06))],
        "command_line": [b"--node\x003\x00--utf8\x00--link=telnet:stdio\x00/tmp/door32.sys",
                         b"--drives=C=/,D=/srv\x00--sysop-tty\x00none\x00--\x00-", b"--help", b"--nod=3"],
        # pieces of a screen, text with glyphs below 32 and CP437 above 127,
        # an AVATAR colour and repeat; then a caller's keys in UTF-8
        "charset": [b"\x05" + piece(b"\x01\x02 caf\x82 \xb0\xb1\xdb\xc9\xcd\xbb\x16\x01\x9f\x19\xc4\x05\r\n") +
                    "é ░ ╔═╗ ☺ ü€x".encode() + b"\xc3\x28\xe2\x96"],
        # a cursor key in two pieces, ALT-X, F1 in three forms, UTF-8
        "sysop_keys": [b"\x01\x1b[A\x1bx\x1bOP\x1b[11~\x1b[[A\x1b\x1b\xc3\xa9a\r", b"\x03\x1b[1;5C\x1b[200~x\x1b"],
        # a console attaching, its size, Scroll Lock and keys; a door's
        # frames, its answer, its error; then a node's line of the list
        "console": [b"\x00" + piece(message(b"H", b"1 attach") + message(b"W", b"80 25") + message(b"L", b"1") +
                                    message(b"K", b"\x1b[Aa\x1bx")) +
                    piece(message(b"H", b"1 control") + message(b"S", b"\x1b[2J\x1b[1;1Hhi") + message(b"E", b"bye")) +
                    b"\x03\x2c\x01\x05" + piece(b"Arthur\tDent") + piece(b"Cottington\x1b]52") + piece(b"menu") + piece(b"\x07chat"),
                    b"\x01" + piece(message(b"H", b"1 list")) + piece(message(b"N", b"node=1\tcaller=x"))],
        "keys": [b"\x1b[A\x1b[B\x1b[C\x1b[D\x05\x18\x13\x04ab\r\x1b\x00H"],
        # sequences of both grammars: colours, keys, strings, cut short
        "esc": [b"\x1b[1;33mA\x1b[?25l\x1b[0 D\x1bOP\x1b[[A\x1b[1;5C\x1bP1|x\x1b\\\x1b]0;t\x07\x1b[12\rz\x1b5m"],
    }
    for target, inputs in seeds.items():
        os.makedirs(os.path.join(corpus, target), exist_ok=True)
        for i, data in enumerate(inputs):
            with open(os.path.join(corpus, target, "seed%d" % i), "wb") as f:
                f.write(data)


main()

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

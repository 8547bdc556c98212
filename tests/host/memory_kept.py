#!/usr/bin/env python3
"""tests/host/memory_kept.py: what the interpreter keeps after lines that end badly, run as
a user would: zu reads piped lines with its leak check on (ZU_LEAK_CHECK), and a line is
interrupted with a real SIGINT.

Usage: memory_kept.py PATH-TO-ZU [--sanitized]

Checks that a line broken off by SIGINT answers "break", keeps no bytes and leaves the
session working; that resident memory falls back after a large temporary; and that under a
2 GB address-space limit a line that fails with "ws full" leaves room for the next large
one. With --sanitized (the sanitizers keep freed memory in quarantine and reserve a huge
address space) only the first checks run. Prints "N passed, N failed" last; the exit code
is 0 only when every check passed.
"""
import os
import signal
import sys
import time

from harness import Checks, read_until, say, start

checks = Checks()
check = checks.check


def start_zu(zu, limit=None):
    env = dict(os.environ, ZU_LEAK_CHECK="1")
    if limit:
        # One thread: the BLAS library's own threads wait for ever on buffers that the
        # address-space limit refuses.
        env.update(ZU_THREADS="1", OPENBLAS_NUM_THREADS="1")
    return start([zu], env=env, address_limit=limit)


def finish(p):
    return p.communicate(timeout=120)


def broken_lines(zu):
    # Each runs until interrupted, making ever larger nests or lists of nests.
    for sentence in [b"(<^:_) 1", b"((<\\)^:_) <1", b"# (] , <)^:_ i.0"]:
        p = start_zu(zu)
        say(p, b"'ready'")
        read_until(p.stdout, b"ready", 60)
        say(p, sentence)
        time.sleep(1.0)
        p.send_signal(signal.SIGINT)
        got = read_until(p.stdout, b"break", 60)
        check(got is not None, "SIGINT breaks " + sentence.decode())
        say(p, b"1+1")
        out, err = finish(p)
        check(out == b"2\n", "the session goes on after " + sentence.decode(), repr(out))
        check(b"leak" not in err, "nothing kept after " + sentence.decode(), err.decode())


def resident_kb(p):
    with open("/proc/%d/status" % p.pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return -1


def memory_given_back(zu):
    p = start_zu(zu)
    say(p, b"i. 1e7")
    say(p, b"'shown'")
    got = read_until(p.stdout, b"shown", 240)
    check(got is not None and len(got) > 70000000, "i. 1e7 is shown")
    rss = resident_kb(p)
    check(0 < rss < 100 * 1024, "resident memory falls below 100 MB after i. 1e7", "%d kB" % rss)
    out, err = finish(p)
    check(b"leak" not in err, "nothing kept after the display", err.decode())


def room_after_ws_full(zu):
    p = start_zu(zu, limit=2000000 * 1024)
    for line in [b"# i. 2e8", b"# i. 1e9", b"# i. 1e7", b"# i. 1e7"]:
        say(p, line)
    out, err = finish(p)
    check(out == b"200000000\nws full\n10000000\n10000000\n", "after ws full # i. 1e7 works", repr(out))
    check(b"leak" not in err, "nothing kept after ws full", err.decode())


def main():
    zu = sys.argv[1]
    broken_lines(zu)
    if "--sanitized" not in sys.argv:
        memory_given_back(zu)
        room_after_ws_full(zu)
    sys.exit(checks.summary())


main()

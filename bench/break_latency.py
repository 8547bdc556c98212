#!/usr/bin/env python3
"""bench/break_latency.py: how long zu takes to answer an interrupt.

Usage: break_latency.py [--runs N] PATH-TO-ZU [SENTENCE-PART ...]

For each sentence of the table, zu is started with piped input, the sentence sent, SIGINT
sent half a second later, and the time from the signal to the line "break" measured; then a
further line checks that the session carries on. The median of N runs (default 3) is
printed per sentence, with the worst run; a sentence that ends before the signal, or
never says "break" within 30 seconds, is reported as such. Exit status 0 when every
sentence answered within 0.1 s.
"""
import os
import select
import signal
import subprocess
import sys
import time

# Each runs for a second or more when left alone.
SENTENCES = [
    "1 (-:^:_) 2",
    "1 (=^:_) 2",
    "+/ ? 1e8 $ 10",
    "+/ 1e8 ?@$ 10",
    "(^!.0.5) 2147483647 1",
    "o.^:] 0 0 0",
    "# /:~ ? 3e7 $ 1e9",
    "('top) $. =. top' : '') 0",
    "# 2e9 $ 'ab'",
    "# , 40000 40000 {. 1",
    "# i. 1e9",
    "# |. 1e9 $ 'ab'",
    "# |: 30000 30000 $ 'ab'",
    "# ~. ? 1e8 $ 1e9",
    "# \": 2e7 $ 1.5",
    "((? ,.)/) (! 12) (+^:2) 3 0 1j2 0 0",
    "+/ (+: :: 0:)\"0 ] 3e7 $ <'a'",
    "# (3e8 $ 1.0) # 3e8 $ 1",
    "0!:4 , 2 12 $ '1 (-:^:_) 2', 10 { a.",
]
TARGET = 0.1  # seconds
PATIENCE = 30.0


def read_until(process, wanted, limit):
    """Bytes read from zu's output until a line equal to wanted (any line when wanted is
    None), or None after limit s."""
    out = b""
    deadline = time.monotonic() + limit
    fd = process.stdout.fileno()
    while True:
        lines = out.split(b"\n")
        if (wanted is None and len(lines) > 1) or wanted in lines[:-1]:
            return out
        left = deadline - time.monotonic()
        if left <= 0:
            return None
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            chunk = os.read(fd, 65536)
            if not chunk:
                return None
            out += chunk


def one_run(zu, sentence):
    """Seconds from SIGINT to "break", or a text saying what happened instead."""
    process = subprocess.Popen([zu], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT)
    try:
        process.stdin.write(sentence.encode() + b"\n")
        process.stdin.flush()
        early = read_until(process, None, 0.5)
        if early is not None or process.poll() is not None:
            return "ended before the signal"
        sent = time.monotonic()
        process.send_signal(signal.SIGINT)
        answer = read_until(process, None, PATIENCE)
        if answer is None:
            return "no answer within %g s" % PATIENCE
        if answer.split(b"\n")[0] != b"break":
            return "ended by itself after the signal: " + answer.split(b"\n")[0].decode()
        latency = time.monotonic() - sent
        process.stdin.write(b"1+1\n")
        process.stdin.flush()
        if read_until(process, b"2", 10.0) is None:
            return "the session did not carry on"
        return latency
    finally:
        process.kill()
        process.wait()


def main(argv):
    runs = 3
    if len(argv) > 2 and argv[1] == "--runs":
        runs = int(argv[2])
        argv = argv[:1] + argv[3:]
    if len(argv) < 2:
        print(__doc__.strip())
        return 2
    zu = argv[1]
    parts = argv[2:]
    chosen = [s for s in SENTENCES if not parts or any(p in s for p in parts)]
    all_fast = True
    for sentence in chosen:
        results = [one_run(zu, sentence) for _ in range(runs)]
        times = sorted(r for r in results if isinstance(r, float))
        failures = [r for r in results if not isinstance(r, float)]
        if failures:
            all_fast = False
            print("%-28s %s" % (sentence, failures[0]))
            continue
        median, worst = times[len(times) // 2], times[-1]
        all_fast = all_fast and worst <= TARGET
        print("%-28s break after %7.3f s (worst %.3f s)%s"
              % (sentence, median, worst, "" if worst <= TARGET else "   over 0.1 s"))
    return 0 if all_fast else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))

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
import signal
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "host"))
import break_test  # noqa: E402  (the break test's table and reader)
from harness import say, start  # noqa: E402

read_until = break_test.read_until
# Each runs for a second or more when left alone: the break test's sentences, and more that
# take gigabytes, which the test leaves to this measurement.
SENTENCES = break_test.SENTENCES + [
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


def one_run(zu, sentence):
    """Seconds from SIGINT to "break", or a text saying what happened instead."""
    process = start([zu], merge_errors=True)
    try:
        say(process, sentence.encode())
        early = read_until(process.stdout, None, 0.5)
        if early is not None or process.poll() is not None:
            return "ended before the signal"
        sent = time.monotonic()
        process.send_signal(signal.SIGINT)
        answer = read_until(process.stdout, None, PATIENCE)
        if answer is None:
            return "no answer within %g s" % PATIENCE
        if answer.split(b"\n")[0] != b"break":
            return "ended by itself after the signal: " + answer.split(b"\n")[0].decode()
        latency = time.monotonic() - sent
        say(process, b"1+1")
        if read_until(process.stdout, b"2", 10.0) is None:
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

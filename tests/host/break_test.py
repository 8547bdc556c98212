#!/usr/bin/env python3
"""tests/host/break_test.py: an interrupt ends any computation with "break".

Usage: break_test.py PATH-TO-ZU

Each sentence below runs for a second or more when left alone, most of them in loops
that make no new array for a long time (so the allocator's poll never sees the break): a
power that never settles, long runs of random numbers, a product series of 2^31 steps, a
huge sort, fill and copy, and a labelled loop of an explicit definition that jumps to
itself. zu runs with piped input; 0.3 s after the sentence SIGINT is sent, and
"break" must follow within a generous 10 seconds; then 1+1 must still give 2, and at the
end of its input zu must exit with status 1 (the broken line failed). Prints
"N passed, N failed" last; the exit code is 0 only when every check passed.
"""
import signal
import sys

from harness import Checks, read_until, say, start

# The sentences, also those whose answer bench/break_latency.py times.
SENTENCES = [
    "1 (-:^:_) 2",
    "1 (=^:_) 2",
    "+/ ? 1e8 $ 10",
    "+/ 1e8 ?@$ 10",
    "(^!.0.5) 2147483647 1",
    "o.^:] 0 0 0",
    "# /:~ ? 3e7 $ 1e9",
    "('top) $. =. top' : '') 0",
    "+/ #@(2e9&$)\"0 'abcdef'",  # six fills of 2e9 atoms: one alone may end within a second
    "# , 40000 40000 {. 1",
    "((? ,.)/) (! 12) (+^:2) 3 0 1j2 0 0",  # a deal of 958003200 from as many: fills and copies
    "+/ (+: :: 0:)\"0 ] 3e7 $ <'a'",  # a break arriving while the error :: clears is pending
    "# (3e8 $ 1.0) # 3e8 $ 1",  # the counts converted to integers, then the repeats
    "0!:4 , 2 12 $ '1 (-:^:_) 2', 10 { a.",  # a script of two endless lines: a break ends it
]


def check_one(zu, sentence):
    """None when the sentence broke and the session carried on, else what went wrong."""
    process = start([zu], merge_errors=True)
    try:
        say(process, sentence.encode())
        if read_until(process.stdout, b"break", 0.3) is not None or process.poll() is not None:
            return "ended before the interrupt"
        process.send_signal(signal.SIGINT)
        if read_until(process.stdout, b"break", 10.0) is None:
            return "no break within 10 s of the interrupt"
        say(process, b"1+1")
        if read_until(process.stdout, b"2", 10.0) is None:
            return "the session did not carry on"
        process.stdin.close()  # the line that ended in break failed: status 1
        status = process.wait(10.0)
        if status != 1:
            return "exit status %s after a break, not 1" % status
        return None
    finally:
        process.kill()
        process.wait()


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip())
        return 2
    checks = Checks()
    for sentence in SENTENCES:
        problem = check_one(argv[1], sentence)
        checks.check(problem is None, sentence, problem)
    return checks.summary()


if __name__ == "__main__":
    sys.exit(main(sys.argv))

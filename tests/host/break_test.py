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
import os
import select
import signal
import subprocess
import sys
import time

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


def read_until(process, wanted, limit):
    """The output up to a line equal to wanted, or None when limit seconds pass first."""
    out = b""
    deadline = time.monotonic() + limit
    fd = process.stdout.fileno()
    while wanted not in out.split(b"\n")[:-1]:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            return None
        chunk = os.read(fd, 65536)
        if not chunk:
            return None
        out += chunk
    return out


def check_one(zu, sentence):
    """None when the sentence broke and the session carried on, else what went wrong."""
    process = subprocess.Popen([zu], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT)
    try:
        process.stdin.write(sentence.encode() + b"\n")
        process.stdin.flush()
        if read_until(process, b"break", 0.3) is not None or process.poll() is not None:
            return "ended before the interrupt"
        process.send_signal(signal.SIGINT)
        if read_until(process, b"break", 10.0) is None:
            return "no break within 10 s of the interrupt"
        process.stdin.write(b"1+1\n")
        process.stdin.flush()
        if read_until(process, b"2", 10.0) is None:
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
    passed = failed = 0
    for sentence in SENTENCES:
        problem = check_one(argv[1], sentence)
        if problem:
            failed += 1
            print("FAIL %s: %s" % (sentence, problem))
        else:
            passed += 1
            print("ok   " + sentence)
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))

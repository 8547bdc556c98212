#!/usr/bin/env python3
"""tests/host/address_limit.py: the interpreter under a limit on its address space.

Usage: address_limit.py PATH-TO-ZU [--sanitized]

The BLAS must not start a thread per processor as it loads: each reserves 128 MB of
address space, which under a limit of 1 GB left no room for the arrays, and threads that
cannot get their buffer retry for ever, so the interpreter hung at its end. Here, under a
limit of 1 GB, a 40 MB list is made, a larger one is "ws full", a product runs on the BLAS,
and the interpreter ends with its input (status 1, for the line that failed); and an idle interpreter runs one thread. Under
the sanitizers (whose shadow memory needs more address space than any such limit) only the
thread count is checked. Prints "N passed, N failed" last; exit code 0 only when all passed.
"""
import os
import subprocess
import sys
import time

from harness import Checks, run, say, start

checks = Checks()
zu = sys.argv[1]
sanitized = "--sanitized" in sys.argv[2:]
env = {k: v for k, v in os.environ.items() if not k.startswith("OPENBLAS")}

if not sanitized:
    script = b"# i. 1e7\n# i. 3e8\n+/ , (i. 300 300) +/ . * i. 300 300\n1 + 1\n"
    try:
        status, out, _ = run([zu], script, env=env, address_limit=1 << 30)
        checks.check(out == b"10000000\nws full\n5.47345e16\n2\n" and status == 1,
                     "under a 1 GB limit: a 40 MB list, ws full, a BLAS product, and the end", repr(out.decode()))
    except subprocess.TimeoutExpired:
        checks.check(False, "under a 1 GB limit the interpreter ends with its input", "still running after 60 s")

p = start([zu], env=env)
try:
    say(p, b"1 + 1")
    line = p.stdout.readline()
    time.sleep(0.2)
    tasks = len(os.listdir("/proc/%d/task" % p.pid))
    checks.check(line == b"2\n" and tasks == 1, "an idle interpreter runs one thread", "%d threads" % tasks)
finally:
    p.stdin.close()
    p.wait(timeout=30)

sys.exit(checks.summary())

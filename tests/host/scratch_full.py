#!/usr/bin/env python3
"""tests/host/scratch_full.py: scratch space sized by the data, refused.

Usage: scratch_full.py PATH-TO-ZU [--sanitized]

Under a limit of 1 GB on its address space, zu runs sentences whose working lists (the
pieces of a cut, the counts and groups of a key, the levels of a boxed display) need
more than the limit, once at the top level and once inside a definition.
Each must fail with "ws full" (and the definition's line report), the next line must
still run, and the leak check must find no byte kept. Under the sanitizers (which reserve
more address space than any such limit) nothing runs. Prints "N passed, N failed" last.
"""
import os
import sys

from harness import Checks, run

# Each: a sentence that needs more than 1 GB of scratch for inputs well below it.
SENTENCES = [
    "# <;.1 (2e8 $ 1)",               # a cut's list of 2e8 pieces
    "# (2e8 $ 0 1) </. 2e8 $ 'a'",    # the key's counts, order and groups
    "# , \": <\"0 <\"0 i. 3e6",       # the levels of a boxed display
]

checks = Checks()
zu = sys.argv[1]
if "--sanitized" in sys.argv[2:]:
    sys.exit(checks.summary())
env = dict(os.environ, ZU_LEAK_CHECK="1", ZU_THREADS="1", OPENBLAS_NUM_THREADS="1")
for sentence in SENTENCES:
    inner = sentence.replace("'", "''")
    script = "%s\n1 + 1\nf =: '%s' : ''\nf 0\n1 + 1\n" % (sentence, inner)
    status, out, err = run([zu], script.encode(), env=env, address_limit=1 << 30, timeout=120)
    wanted = "ws full\n2\nws full\n[0] %s\n2\n" % sentence
    checks.check(out.decode(errors="replace") == wanted, "ws full, then the next line: " + sentence, repr(out))
    checks.check(b"leak" not in err and status == 1, "nothing kept after " + sentence, (status, err))
sys.exit(checks.summary())

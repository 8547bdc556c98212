"""tests/foreign/big_map_test.py: a .npy file of 4 GB of FLOATs summed with +/ while the
interpreter's address space is limited to 2 GB.

The file is sparse (a header, a hole, and three numbers written into it), so it costs no
disk. The whole array cannot be mapped at once under the limit, so the script maps it a
window of items at a time and sums each window with +/; reading it into memory (13!:5)
fails with "ws full" and leaves the interpreter running.

Usage: big_map_test.py ZU
"""
import os
import resource
import struct
import subprocess
import sys
import tempfile

zu = os.path.abspath(sys.argv[1])
ITEMS = 1 << 29  # 512 Mi doubles: 4 GiB
LIMIT = 2 << 30

SCRIPT = """\
sum =: 3 : 0
  n =. 1 { 13!:10 < y.
  s =. 0
  i =. 0
  loop) s =. s + +/ 13!:7 y. ; i , 2097152 <. n - i
  i =. i + 2097152
  $. =. > (i < n) { $. ; loop
  s
)
13!:10 <'big.npy'
sum 'big.npy'
a =: 13!:5 <'big.npy'
4!:0 <'a'
+/ 13!:7 'big.npy' ; 536870910 2
"""
EXPECTED = ["8 536870912", "7.25", "ws full", "0", "3"]


def limit_address_space():
    resource.setrlimit(resource.RLIMIT_AS, (LIMIT, LIMIT))


with tempfile.TemporaryDirectory(dir=os.getcwd()) as d:
    path = os.path.join(d, "big.npy")
    header = "{'descr': '<f8', 'fortran_order': False, 'shape': (%d,), }" % ITEMS
    header += " " * ((64 - (10 + len(header) + 1) % 64) % 64) + "\n"
    with open(path, "wb") as f:
        f.write(b"\x93NUMPY\x01\x00" + struct.pack("<H", len(header)) + header.encode())
        start = f.tell()
        f.truncate(start + 8 * ITEMS)
        for item, value in [(0, 1.25), (ITEMS // 2 + 12345, 3.0), (ITEMS - 1, 3.0)]:
            f.seek(start + 8 * item)
            f.write(struct.pack("<d", value))
    # One thread: every further thread takes a stack and a heap arena of address space that
    # the limit has no room for.
    environment = dict(os.environ, ZU_THREADS="1")
    result = subprocess.run([zu], input=SCRIPT, capture_output=True, text=True, cwd=d, timeout=600,
                            preexec_fn=limit_address_space, env=environment)
    actual = result.stdout.splitlines()
    if actual != EXPECTED:
        print("FAILED: expected", EXPECTED)
        print("        actual  ", actual, result.stderr[-2000:])
        sys.exit(1)
print("4 GiB summed in windows under a 2 GiB address space")

"""tests/foreign/npy_test.py: .npy files between Zu and numpy.

numpy writes an array of every dtype Zu reads, in both orders of axes and both byte orders;
Zu reads each, checks it against the same array built in Zu, and writes it back; numpy
then loads Zu's file and checks its dtype, shape and values. Bad files (an unsupported
dtype, a truncated file, a header that lies about the shape) give Zu's error message and
define no name. Exit 77 (a skip) when numpy is missing.

Usage: npy_test.py ZU
"""
import os
import subprocess
import sys
import tempfile

try:
    import numpy as np
except ImportError:
    sys.exit(77)

zu = os.path.abspath(sys.argv[1])

# name: (the array numpy writes, the same array in Zu, the dtype Zu writes it back as)
# The int64 case that does not fit is read with a left argument 1, as FLOAT.
base = np.arange(24).reshape(2, 3, 4)
CASES = {
    "bool": (np.array([[True, False, True], [False, False, True]]), "2 3 $ 1 0 1 0 0 1", "bool"),
    "uint8": (np.frombuffer(b"Zu reads", dtype=np.uint8).reshape(2, 4), "2 4 $ 'Zu reads'", "uint8"),
    "int32": (base.astype("<i4") - 5, "_5 + i. 2 3 4", "int32"),
    "int32_big": (base.astype(">i4") - 5, "_5 + i. 2 3 4", "int32"),
    "int32_fortran": (np.asfortranarray(base.astype("<i4")), "i. 2 3 4", "int32"),
    "int64": (base.astype("<i8") * -1000, "_1000 * i. 2 3 4", "int32"),
    "int64_big_fortran": (np.asfortranarray(base.astype(">i8")), "i. 2 3 4", "int32"),
    "float64": (np.array([1.5, -2.25, 1e300, np.inf, -np.inf, 0.1]), "1.5 _2.25 1e300 _ __ 0.1", "float64"),
    "float64_big": (np.array([[0.5, -3.0], [7.25, 1e-10]], dtype=">f8"), "2 2 $ 0.5 _3 7.25 1e_10", "float64"),
    "float64_fortran": (np.asfortranarray(np.arange(6.0).reshape(2, 3) / 4), "4 %~ i. 2 3", "float64"),
    "complex128": (np.array([1 + 2j, -3.5j, 4]), "1j2 0j_3.5 4", "complex128"),
    "complex128_big_fortran": (np.asfortranarray(np.array([[1 + 1j, 2], [3, 4 - 1j]], dtype=">c16")),
                               "2 2 $ 1j1 2 3 4j_1", "complex128"),
    "scalar": (np.array(7.5), "7.5", "float64"),
    "empty": (np.zeros((0, 3), dtype="<i4"), "0 3 $ 0", "int32"),
}

failures = []


def run_zu(lines, directory):
    result = subprocess.run([zu], input="\n".join(lines) + "\n", capture_output=True, text=True,
                            cwd=directory, timeout=120)
    return result.stdout.splitlines()


with tempfile.TemporaryDirectory() as d:
    lines, expected = [], []
    for name, (array, zu_value, _) in CASES.items():
        np.save(os.path.join(d, name + ".npy"), array)
        lines.append(f"({zu_value}) -: 13!:5 <'{name}.npy'")
        expected.append("1")
        lines.append(f"(13!:5 <'{name}.npy') 13!:6 <'{name}.zu.npy'")
        expected.append("")
    # An int64 beyond 32 bits: "domain error", or FLOAT when asked.
    np.save(os.path.join(d, "wide.npy"), np.array([1, 2**40, -3], dtype="<i8"))
    lines += ["13!:5 <'wide.npy'", "3!:0 (1 (13!:5) <'wide.npy')", "(1 (13!:5) <'wide.npy') -: 1 1099511627776 _3",
              "(1 (13!:5) <'wide.npy') 13!:6 <'wide.zu.npy'", "13!:10 <'int32_fortran.npy'"]
    expected += ["domain error", "8", "1", "", "4 2 3 4"]
    # Bad files: each gives its message and no noun.
    np.save(os.path.join(d, "float32.npy"), np.arange(3, dtype="<f4"))
    np.save(os.path.join(d, "text.npy"), np.array(["ab", "cd"]))
    good = open(os.path.join(d, "float64.npy"), "rb").read()
    open(os.path.join(d, "truncated.npy"), "wb").write(good[:-5])
    open(os.path.join(d, "lying.npy"), "wb").write(good.replace(b"(6,)", b"(9,)"))
    open(os.path.join(d, "short_header.npy"), "wb").write(good[:40])
    open(os.path.join(d, "not.npy"), "wb").write(b"1,2,3\n")
    for name, message in [("float32", "domain error"), ("text", "domain error"),
                          ("truncated", "length error"), ("lying", "length error"),
                          ("short_header", "length error"), ("not", "domain error"),
                          ("missing", "interface error")]:
        lines += [f"a =: 13!:5 <'{name}.npy'", "4!:0 <'a'"]
        expected += [message, "0"]
    lines += ["(<'a') 13!:6 <'boxed.npy'", "1!:4 <'boxed.npy'"]
    expected += ["domain error", "interface error"]

    actual = run_zu(lines, d)
    for i, (line, want) in enumerate(zip(lines, expected)):
        got = actual[i] if i < len(actual) else "<missing>"
        if got != want:
            failures.append(f"{line}: expected {want!r}, got {got!r}")
    if len(actual) != len(expected):
        failures.append(f"{len(actual)} lines of output for {len(expected)} expected: {actual}")

    # What Zu wrote, as numpy reads it.
    for name, (array, _, dtype) in CASES.items():
        path = os.path.join(d, name + ".zu.npy")
        if not os.path.exists(path):
            failures.append(f"{name}: Zu wrote no file")
            continue
        back = np.load(path)
        if back.dtype != np.dtype(dtype) or back.shape != array.shape or not np.array_equal(back, array):
            failures.append(f"{name}: numpy read {back.dtype} {back.shape} {back!r}, wrote {array!r}")
    wide = np.load(os.path.join(d, "wide.zu.npy"))
    if wide.dtype != np.float64 or not np.array_equal(wide, [1, 2**40, -3]):
        failures.append(f"wide: numpy read {wide!r}")

for f in failures:
    print("FAILED:", f)
print(f"{len(CASES)} dtypes and orders, {len(failures)} failures")
sys.exit(1 if failures else 0)

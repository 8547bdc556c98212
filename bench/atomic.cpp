// bench/atomic.cpp: workloads of the atomic verbs: elementwise arithmetic and comparison
// on lists of 10 million atoms, a scalar against a list, integer addition that overflows
// in one atom (so the whole result is FLOAT), and the logarithm of a million floats.
// numpy uses int32 for Zu's INT; results are assigned so that no display is timed.
#include "bench.h"

ZU_WORKLOADS{
    {"int + int, 10M", "a =: ? 10000000 $ 1000000\nb =: ? 10000000 $ 1000000",
     "r =: a + b",
     "import numpy as np\nrng = np.random.default_rng(1)\n"
     "a = rng.integers(0, 1000000, 10000000, dtype=np.int32)\n"
     "b = rng.integers(0, 1000000, 10000000, dtype=np.int32)",
     "r = a + b"},
    {"float * float, 10M", "x =: 0.5 + ? 10000000 $ 1000\ny =: 0.25 + ? 10000000 $ 1000",
     "r =: x * y",
     "import numpy as np\nrng = np.random.default_rng(2)\n"
     "x = 0.5 + rng.integers(0, 1000, 10000000)\ny = 0.25 + rng.integers(0, 1000, 10000000)",
     "r = x * y"},
    {"int < int, 10M", "a =: ? 10000000 $ 1000000\nb =: ? 10000000 $ 1000000",
     "r =: a < b",
     "import numpy as np\nrng = np.random.default_rng(3)\n"
     "a = rng.integers(0, 1000000, 10000000, dtype=np.int32)\n"
     "b = rng.integers(0, 1000000, 10000000, dtype=np.int32)",
     "r = a < b"},
    {"scalar + int list, 10M", "a =: ? 10000000 $ 1000000",
     "r =: 7 + a",
     "import numpy as np\nrng = np.random.default_rng(4)\n"
     "a = rng.integers(0, 1000000, 10000000, dtype=np.int32)",
     "r = np.int32(7) + a"},
    {"int + int overflowing once, 10M", "a =: ? 10000000 $ 1000000\nb =: (9999999 $ 1) , 2147483647",
     "r =: a + b",
     "import numpy as np\nrng = np.random.default_rng(5)\n"
     "a = rng.integers(0, 1000000, 10000000, dtype=np.int32)\n"
     "b = np.ones(10000000, dtype=np.int32)\nb[-1] = 2147483647",
     "r = np.add(a, b, dtype=np.float64)"},
    {"^. float, 1M", "f =: 0.5 + ? 1000000 $ 1000",
     "r =: ^. f",
     "import numpy as np\nrng = np.random.default_rng(6)\nf = 0.5 + rng.integers(0, 1000, 1000000)",
     "r = np.log(f)"},
};

// bench/structural.cpp: workloads of the structural verbs: reshape, append, from,
// transpose and reverse on arrays of millions of atoms, each beside its numpy
// equivalent. Results are assigned so that the timing leaves out the display.
#include "bench.h"

ZU_WORKLOADS{
    {"reshape 10M atoms", "",
     "r =: 10000000 $ 1 2 3",
     "import numpy as np\nb = np.array([1, 2, 3], dtype=np.int32)",
     "r = np.tile(b, 3333334)[:10000000]"},
    {"append two 5M lists", "a =: 5000000 $ 1 2 3\nb =: 5000000 $ 4 5",
     "r =: a , b",
     "import numpy as np\na = np.resize(np.array([1, 2, 3], dtype=np.int32), 5000000)\n"
     "b = np.resize(np.array([4, 5], dtype=np.int32), 5000000)",
     "r = np.concatenate((a, b))"},
    {"from 1M random indices", "y =: 1000000 $ 3 1 4 1 5 9 2 6\ni =: ? 1000000 $ 1000000",
     "r =: i { y",
     "import numpy as np\ny = np.resize(np.array([3, 1, 4, 1, 5, 9, 2, 6], dtype=np.int32), 1000000)\n"
     "i = np.random.randint(0, 1000000, 1000000)",
     "r = y[i]"},
    {"transpose 2000 by 2000", "t =: 2000 2000 $ 1 2 3 4 5 6 7",
     "r =: |: t",
     "import numpy as np\nt = np.resize(np.arange(1, 8, dtype=np.int32), (2000, 2000))",
     "r = np.ascontiguousarray(t.T)"},
    {"reverse 10M atoms", "v =: 10000000 $ 1 2 3",
     "r =: |. v",
     "import numpy as np\nv = np.resize(np.array([1, 2, 3], dtype=np.int32), 10000000)",
     "r = v[::-1].copy()"},
};
